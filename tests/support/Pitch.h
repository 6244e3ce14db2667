#pragma once

#include "support/Spectrum.h"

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

// Below this the cumulative-mean normalised difference calls a frame periodic at that lag.
inline constexpr double periodicBelow = 0.2;

// The first lag in [minLag, maxLag] where the normalised difference d dips below the threshold, or -1 if it
// never does. d must hold the lags up to maxLag + 1.
inline int firstDip (const std::vector<double>& d, int minLag, int maxLag, double threshold = periodicBelow)
{
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (d[(size_t) lag] < threshold && d[(size_t) lag] <= d[(size_t) lag + 1] &&
            d[(size_t) lag] <= d[(size_t) lag - 1])
            return lag;
    return -1;
}

// The period in samples at a dip of d, between lags, from a parabola through the dip and its neighbours.
inline double refinedPeriod (const std::vector<double>& d, int lag)
{
    const double a = d[(size_t) lag - 1], b = d[(size_t) lag], c = d[(size_t) lag + 1];
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator > 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return lag + offset;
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

    int best = firstDip (d, minLag, maxLag);
    if (best < 0)
    {
        best = minLag;
        for (int lag = minLag; lag <= maxLag; ++lag)
            if (d[(size_t) lag] < d[(size_t) best])
                best = lag;
    }
    return sampleRate / refinedPeriod (d, best);
}

// The cumulative-mean normalised differences of frameFrequency for the same frame of two signals: width
// samples from start against themselves up to maxLag + 1 later, with the products summed through one spectrum
// of both, which for long frames (low pitches) costs a small fraction of the direct sums. The signals must
// hold start + width + maxLag + 1 samples, the transform at least width + maxLag + 1.
inline std::pair<std::vector<double>, std::vector<double>>
normalisedDifferences (const std::vector<float>& a, const std::vector<float>& b, size_t start, int width, int maxLag,
                       const borstenspiel::Spectrum::Transform& transform)
{
    const size_t size = transform.length(), span = (size_t) (width + maxLag + 1);

    // r (lag), each signal's products with itself lag later: a circular correlation that never wraps.
    std::vector<std::complex<double>> frame (size), longer (size), products (size);
    for (size_t i = 0; i < span; ++i)
    {
        longer[i] = { (double) a[start + i], (double) b[start + i] };
        if (i < (size_t) width)
            frame[i] = longer[i];
    }
    transform.forward (frame);
    transform.forward (longer);
    for (size_t k = 0; k < size; ++k)
    {
        const auto [frameA, frameB] = borstenspiel::Spectrum::partedBin (frame, k);
        const auto [longerA, longerB] = borstenspiel::Spectrum::partedBin (longer, k);
        products[k] = std::conj (frameA) * longerA + std::complex<double> (0.0, 1.0) * std::conj (frameB) * longerB;
    }
    transform.inverse (products);

    auto difference = [&] (const std::vector<float>& x, bool imaginary)
    {
        // The squares of the frame and of the shifted frame, from running sums.
        std::vector<double> squares (span + 1, 0.0);
        for (size_t i = 0; i < span; ++i)
            squares[i + 1] = squares[i] + (double) x[start + i] * x[start + i];

        std::vector<double> d ((size_t) maxLag + 2, 1.0);
        double running = 0.0;
        const double own = squares[(size_t) width];
        for (size_t lag = 1; lag <= (size_t) maxLag + 1; ++lag)
        {
            const double shifted = squares[lag + (size_t) width] - squares[lag];
            const double product = (imaginary ? products[lag].imag() : products[lag].real()) / (double) size;
            const double sum = std::max (0.0, own + shifted - 2.0 * product);
            running += sum;
            d[lag] = running > 0.0 ? sum * (double) lag / running : 1.0;
        }
        return d;
    };
    return { difference (a, false), difference (b, true) };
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
// nominalHz. Vibrato cancels when t2 - t1 spans whole vibrato cycles. A longer window (more periods) ignores
// partials of other notes closer by, and lets the partial stray less far.
inline double meanFrequency (const std::vector<float>& x, double sampleRate, double nominalHz, double t1, double t2,
                             double periods = 4.0)
{
    const double period = sampleRate / nominalHz;
    const int window = (int) std::lround (periods * period);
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
