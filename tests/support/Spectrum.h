#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace borstenspiel
{
// Spectra of rendered audio.
namespace Spectrum
{
// The discrete Fourier transform of one power-of-two length, in place; the inverse without its 1 / N. Made once
// for many frames: the rotations are worked out when it is made.
class Transform
{
public:
    explicit Transform (size_t powerOfTwo)
        : size (powerOfTwo)
        , rotations (powerOfTwo / 2)
    {
        for (size_t k = 0; k < rotations.size(); ++k)
            rotations[k] = std::polar (1.0, -6.283185307179586 * (double) k / (double) size);
    }

    size_t length() const noexcept { return size; }

    void forward (std::vector<std::complex<double>>& x) const { run (x, false); }
    void inverse (std::vector<std::complex<double>>& x) const { run (x, true); }

private:
    size_t size;
    std::vector<std::complex<double>> rotations;

    void run (std::vector<std::complex<double>>& x, bool backwards) const
    {
        for (size_t i = 1, j = 0; i < size; ++i) // bit-reversed order
        {
            size_t bit = size >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        // The butterflies on the real and imaginary parts as plain numbers (as std::complex lays them out):
        // this runs several times faster than on std::complex values.
        double* const data = reinterpret_cast<double*> (x.data());
        const double* const turns = reinterpret_cast<const double*> (rotations.data());
        const double sign = backwards ? -1.0 : 1.0;
        for (size_t length = 2; length <= size; length <<= 1)
        {
            const size_t half = length / 2, stride = size / length;
            for (size_t start = 0; start < size; start += length)
                for (size_t k = 0; k < half; ++k)
                {
                    const double c = turns[2 * k * stride], s = sign * turns[2 * k * stride + 1];
                    double* const u = data + 2 * (start + k);
                    double* const v = u + 2 * half;
                    const double re = v[0] * c - v[1] * s, im = v[0] * s + v[1] * c;
                    v[0] = u[0] - re;
                    v[1] = u[1] - im;
                    u[0] += re;
                    u[1] += im;
                }
        }
    }
};

// The smallest power of two of at least n.
inline size_t powerOfTwoFrom (size_t n)
{
    size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

// Two real signals transformed together, one as the real part and one as the imaginary: their spectra at bin
// k, parted by the symmetry of real signals.
inline std::pair<std::complex<double>, std::complex<double>> partedBin (const std::vector<std::complex<double>>& x,
                                                                        size_t k)
{
    const auto mirrored = std::conj (x[(x.size() - k) % x.size()]);
    return { 0.5 * (x[k] + mirrored), std::complex<double> (0.0, -0.5) * (x[k] - mirrored) };
}

// The share of a sound's power above a frequency between two moments (in seconds), from Hann-windowed frames of
// 4096 samples overlapping by half.
inline double shareOfPowerAbove (double hz, const std::vector<float>& x, double rate, double from, double to)
{
    constexpr size_t frame = 4096;
    const Transform transform (frame);
    double above = 0.0, total = 0.0;
    for (auto start = (size_t) (from * rate); start + frame <= std::min (x.size(), (size_t) (to * rate));
         start += frame / 2)
    {
        std::vector<std::complex<double>> bins (frame);
        for (size_t i = 0; i < frame; ++i)
            bins[i] = x[start + i] * (0.5 - 0.5 * std::cos (6.283185307179586 * ((double) i + 0.5) / frame));
        transform.forward (bins);
        for (size_t k = 1; k < frame / 2; ++k)
        {
            const double power = std::norm (bins[k]);
            above += (double) k * rate / frame > hz ? power : 0.0;
            total += power;
        }
    }
    return total > 0.0 ? above / total : 0.0;
}
} // namespace Spectrum
} // namespace borstenspiel
