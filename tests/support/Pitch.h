#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

// Pitch measurements on rendered audio.
namespace Pitch
{
inline double semitonesBetween (double hz, double referenceHz)
{
    return 12.0 * std::log2 (hz / referenceHz);
}
inline double cents (double hz, double referenceHz)
{
    return 100.0 * semitonesBetween (hz, referenceHz);
}
inline double keyHz (double key)
{
    return 440.0 * std::pow (2.0, (key - 69.0) / 12.0);
}

// Fundamental of a short frame centred on a sample: the first dip of the cumulative-mean normalised difference
// function below a threshold, refined by a parabola through its neighbours.
inline double frameFrequency (const std::vector<float>& x, size_t centre, double sampleRate, double minHz, double maxHz)
{
    const int maxLag = (int) std::ceil (sampleRate / minHz);
    const int minLag = std::max (2, (int) std::floor (sampleRate / maxHz));
    const int width = maxLag; // frame of two longest periods: width for the sums, maxLag for the shift
    if (centre < (size_t) width || centre + (size_t) (width + maxLag) > x.size())
        return 0.0;
    const size_t start = centre - (size_t) width / 2;

    std::vector<double> d ((size_t) maxLag + 2, 0.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < width; ++i)
        {
            const double diff = (double) x[start + (size_t) i] - x[start + (size_t) (i + lag)];
            sum += diff * diff;
        }
        running += sum;
        d[(size_t) lag] = running > 0.0 ? sum * lag / running : 1.0;
    }

    int best = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (d[(size_t) lag] < 0.2 && d[(size_t) lag] <= d[(size_t) lag + 1] && d[(size_t) lag] <= d[(size_t) lag - 1])
        {
            best = lag;
            break;
        }
    }
    if (best < 0)
    {
        best = minLag;
        for (int lag = minLag; lag <= maxLag; ++lag)
            if (d[(size_t) lag] < d[(size_t) best])
                best = lag;
    }

    const double a = d[(size_t) best - 1], b = d[(size_t) best], c = d[(size_t) best + 1];
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator > 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return sampleRate / (best + offset);
}

// The lowest and highest pitch between two moments, in semitones from referenceHz, from frames every 5 ms:
// how far vibrato swings.
inline std::pair<double, double> semitoneRange (const std::vector<float>& x, double sampleRate, double referenceHz,
                                                double minHz, double maxHz, double from, double to)
{
    double low = 1e9, high = -1e9;
    for (double t = from; t < to; t += 0.005)
    {
        const auto centre = (size_t) std::lround (t * sampleRate);
        const double st = semitonesBetween (frameFrequency (x, centre, sampleRate, minHz, maxHz), referenceHz);
        low = std::min (low, st);
        high = std::max (high, st);
    }
    return { low, high };
}

// Mean frequency of the partial near nominalHz between two moments, from the advance of its phase. The
// phase is read every nominal period through a Hann window of four nominal periods (which ignores the
// other harmonics) and unwrapped step by step, so the partial may sit up to several semitones away from
// nominalHz. Vibrato cancels when t2 - t1 spans whole vibrato cycles.
inline double meanFrequency (const std::vector<float>& x, double sampleRate, double nominalHz, double t1, double t2)
{
    const double period = sampleRate / nominalHz;
    const int window = (int) std::lround (4.0 * period);
    const double twoPi = 6.283185307179586;

    auto phaseAt = [&] (double t)
    {
        const double centre = t * sampleRate;
        const long first = (long) std::lround (centre) - window / 2;
        std::complex<double> sum = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const long n = first + i;
            if (n < 0 || n >= (long) x.size())
                continue;
            const double w = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / window);
            sum += w * (double) x[(size_t) n] * std::polar (1.0, -twoPi * nominalHz * (double) n / sampleRate);
        }
        return std::arg (sum); // phase relative to the nominal rotation
    };

    const double step = period / sampleRate;
    const int steps = std::max (1, (int) std::ceil ((t2 - t1) / step));
    const double h = (t2 - t1) / steps;
    double previous = phaseAt (t1), unwrapped = 0.0;
    for (int k = 1; k <= steps; ++k)
    {
        const double phase = phaseAt (t1 + k * h);
        double delta = phase - previous;
        delta -= twoPi * std::round (delta / twoPi);
        unwrapped += delta;
        previous = phase;
    }
    return nominalHz + unwrapped / (twoPi * (t2 - t1));
}
} // namespace Pitch
