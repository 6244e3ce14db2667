#pragma once

#include "support/Pitch.h"
#include "support/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <ostream>
#include <vector>

namespace borstenspiel
{
// Whether two mono renders of the same music sound the same, for renders whose samples may differ in places
// although they sound alike: two forms of the same arithmetic, a rounding apart, that now and then take a
// test on a phase on different samples. The opening is compared sample by sample, the whole render by its
// pitch track and its energies in bands.
struct SoundComparison
{
    double openingSeconds = 0.25; // compared sample by sample

    // The pitch tracker: the cumulative-mean normalised difference of Pitch::frameFrequency over frames of at
    // least one longest period, every hop. The dip is chosen on both renders' differences together, so that a
    // frame near the threshold is never read an octave apart in the two; each render's own dip next to it
    // then gives its period. Frames with no dip below the threshold are not periodic and are left out.
    double lowestHz = 40.0, highestHz = 4000.0;
    double pitchFrameSeconds = 0.02; // at least; a longest period if that is longer
    double pitchHopSeconds = 0.02;   // at least; a quarter of a longer frame
    double periodicBelow = Pitch::periodicBelow;

    // Energies in octave bands between these edges (and below and above them), from Hann-windowed frames of a
    // power of two near bandFrameSeconds (2048 samples at 44.1 and 48 kHz), every half frame.
    std::vector<double> bandEdgesHz { 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
    double bandFrameSeconds = 0.04;

    // How far below the loudest frame sound stops counting: a pitch frame this quiet in either render is not
    // tracked, and every band energy has this level added before the two are compared, so that rounding in
    // near-silence (breath gaps, the end of a release) does not count.
    double floorDecibels = 50.0;
};

// A comparison whose pitch tracker follows notes around a nominal pitch: from an octave and a half below it
// (a squeal's scoop, a release's drop) to a fourth above, within 4 Hz and 0.45 of the rate.
inline SoundComparison comparingAround (double nominalHz, double sampleRate)
{
    SoundComparison how;
    how.lowestHz = std::max (4.0, nominalHz * std::pow (2.0, -18.0 / 12.0));
    how.highestHz = std::min (0.45 * sampleRate, nominalHz * std::pow (2.0, 5.0 / 12.0));
    return how;
}

// The largest differences found, and where.
struct SoundDifference
{
    float opening = 0.0f;   // largest sample difference in the opening
    double openingAt = 0.0; // seconds

    double cents = 0.0; // largest pitch difference in a frame tracked in both
    double centsAt = 0.0;
    double centsHz = 0.0; // the first render's pitch there
    int pitchFrames = 0;  // frames loud and periodic enough to be tracked

    double decibels = 0.0; // largest difference of a band's energy in a frame
    double decibelsAt = 0.0;
    double decibelsLowHz = 0.0, decibelsHighHz = 0.0; // the band
    double decibelsLevel = 0.0;                       // its level there, against the loudest frame
};

inline std::ostream& operator<< (std::ostream& out, const SoundDifference& d)
{
    return out << "opening " << d.opening << " at " << d.openingAt << " s; pitch " << d.cents << " cents at "
               << d.centsAt << " s (" << d.centsHz << " Hz, " << d.pitchFrames << " frames tracked); bands "
               << d.decibels << " dB at " << d.decibelsAt << " s (" << d.decibelsLowHz << " to " << d.decibelsHighHz
               << " Hz, " << d.decibelsLevel << " dB under the loudest frame)";
}

// How far apart two renders may be and still sound the same.
struct SoundTolerance
{
    float opening = 1.0e-4f;
    double cents = 0.5;
    double decibels = 0.2;
};

inline bool soundsTheSame (const SoundDifference& d, const SoundTolerance& tolerance = {})
{
    return d.opening <= tolerance.opening && d.cents <= tolerance.cents && d.decibels <= tolerance.decibels;
}

namespace SoundsTheSame
{
inline double decibels (double energyRatio)
{
    return 10.0 * std::log10 (energyRatio);
}

inline void compareOpening (const std::vector<float>& a, const std::vector<float>& b, double sampleRate,
                            const SoundComparison& how, SoundDifference& result)
{
    const auto end = std::min ({ a.size(), b.size(), (size_t) std::lround (how.openingSeconds * sampleRate) });
    for (size_t i = 0; i < end; ++i)
    {
        const float difference = std::abs (a[i] - b[i]);
        if (difference > result.opening)
        {
            result.opening = difference;
            result.openingAt = (double) i / sampleRate;
        }
    }
}

inline void comparePitch (const std::vector<float>& a, const std::vector<float>& b, double sampleRate,
                          const SoundComparison& how, SoundDifference& result)
{
    const int maxLag = (int) std::ceil (sampleRate / how.lowestHz);
    const int minLag = std::max (2, (int) std::floor (sampleRate / how.highestHz));
    const int width = std::max (maxLag, (int) std::lround (how.pitchFrameSeconds * sampleRate));
    const auto span = (size_t) (width + maxLag + 1);
    const auto hop = std::max ((size_t) std::lround (how.pitchHopSeconds * sampleRate), (size_t) width / 4);
    const size_t length = std::min (a.size(), b.size());

    std::vector<size_t> starts;
    std::vector<double> energiesA, energiesB;
    double loudest = 0.0;
    for (size_t start = 0; start + span <= length; start += hop)
    {
        double sumA = 0.0, sumB = 0.0;
        for (size_t i = start; i < start + (size_t) width; ++i)
        {
            sumA += (double) a[i] * a[i];
            sumB += (double) b[i] * b[i];
        }
        starts.push_back (start);
        energiesA.push_back (sumA);
        energiesB.push_back (sumB);
        loudest = std::max ({ loudest, sumA, sumB });
    }
    const double quietest =
        std::max (loudest * std::pow (10.0, -how.floorDecibels / 10.0), std::numeric_limits<double>::min());

    const Spectrum::Transform transform (Spectrum::powerOfTwoFrom (span));
    for (size_t f = 0; f < starts.size(); ++f)
    {
        if (energiesA[f] < quietest || energiesB[f] < quietest)
            continue;
        const auto [differenceA, differenceB] =
            Pitch::normalisedDifferences (a, b, starts[f], width, maxLag, transform);
        std::vector<double> together (differenceA.size());
        for (size_t lag = 0; lag < together.size(); ++lag)
            together[lag] = 0.5 * (differenceA[lag] + differenceB[lag]);
        const int lag = Pitch::firstDip (together, minLag, maxLag, how.periodicBelow);
        if (lag < 0)
            continue;

        auto period = [lag, maxLag] (const std::vector<double>& d)
        {
            int best = lag;
            for (int near = std::max (1, lag - 1); near <= std::min (maxLag, lag + 1); ++near)
                if (d[(size_t) near] < d[(size_t) best])
                    best = near;
            return Pitch::refinedPeriod (d, best);
        };
        const double periodA = period (differenceA), periodB = period (differenceB);
        const double cents = std::abs (1200.0 * std::log2 (periodA / periodB));
        ++result.pitchFrames;
        if (cents > result.cents)
        {
            result.cents = cents;
            result.centsAt = ((double) starts[f] + 0.5 * width) / sampleRate;
            result.centsHz = sampleRate / periodA;
        }
    }
}

inline void compareBands (const std::vector<float>& a, const std::vector<float>& b, double sampleRate,
                          const SoundComparison& how, SoundDifference& result)
{
    size_t frame = 1;
    while ((double) frame * 1.5 < how.bandFrameSeconds * sampleRate)
        frame <<= 1;
    const size_t hop = frame / 2;
    const size_t length = std::min (a.size(), b.size());
    const size_t bandCount = how.bandEdgesHz.size() + 1;

    std::vector<double> window (frame);
    for (size_t i = 0; i < frame; ++i)
        window[i] = 0.5 - 0.5 * std::cos (6.283185307179586 * ((double) i + 0.5) / (double) frame);

    // Each band's energy in every frame, both renders in one transform: a as the real part, b as the imaginary.
    std::vector<double> energiesA, energiesB, times;
    double loudest = 0.0;
    const Spectrum::Transform transform (frame);
    std::vector<std::complex<double>> spectrum (frame);
    for (size_t start = 0; start + frame <= length; start += hop)
    {
        for (size_t i = 0; i < frame; ++i)
            spectrum[i] = { window[i] * a[start + i], window[i] * b[start + i] };
        transform.forward (spectrum);

        std::vector<double> bandsA (bandCount, 0.0), bandsB (bandCount, 0.0);
        size_t band = 0;
        for (size_t k = 0; k <= frame / 2; ++k)
        {
            while (band < how.bandEdgesHz.size() && (double) k * sampleRate / (double) frame >= how.bandEdgesHz[band])
                ++band;
            const auto [binA, binB] = Spectrum::partedBin (spectrum, k);
            bandsA[band] += std::norm (binA);
            bandsB[band] += std::norm (binB);
        }
        double totalA = 0.0, totalB = 0.0;
        for (size_t i = 0; i < bandCount; ++i)
        {
            totalA += bandsA[i];
            totalB += bandsB[i];
        }
        loudest = std::max ({ loudest, totalA, totalB });
        energiesA.insert (energiesA.end(), bandsA.begin(), bandsA.end());
        energiesB.insert (energiesB.end(), bandsB.begin(), bandsB.end());
        times.push_back (((double) start + 0.5 * (double) frame) / sampleRate);
    }

    const double floor =
        std::max (loudest * std::pow (10.0, -how.floorDecibels / 10.0), std::numeric_limits<double>::min());
    for (size_t i = 0; i < energiesA.size(); ++i)
    {
        const double difference = std::abs (decibels ((energiesA[i] + floor) / (energiesB[i] + floor)));
        if (difference > result.decibels)
        {
            const size_t band = i % bandCount;
            result.decibels = difference;
            result.decibelsAt = times[i / bandCount];
            result.decibelsLowHz = band == 0 ? 0.0 : how.bandEdgesHz[band - 1];
            result.decibelsHighHz = band < how.bandEdgesHz.size() ? how.bandEdgesHz[band] : 0.5 * sampleRate;
            result.decibelsLevel = decibels (std::max ({ energiesA[i], energiesB[i], floor }) / loudest);
        }
    }
}
} // namespace SoundsTheSame

// Compares two renders at the same rate, sample for sample from the start (the shorter one's length).
inline SoundDifference compareSounds (const std::vector<float>& a, const std::vector<float>& b, double sampleRate,
                                      const SoundComparison& how = {})
{
    SoundDifference result;
    SoundsTheSame::compareOpening (a, b, sampleRate, how, result);
    SoundsTheSame::comparePitch (a, b, sampleRate, how, result);
    SoundsTheSame::compareBands (a, b, sampleRate, how, result);
    return result;
}
} // namespace borstenspiel
