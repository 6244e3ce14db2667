#pragma once

#include "voice/Lanes.h"
#include "voice/VoiceBlocks.h"
#include "voice/VoiceCore.h"

#include <cstddef>
#include <limits>

namespace borstenspiel
{
// The six band-pass filters of the synthetic pig, all fed with the same source sample: three call
// formants, the high band, the nasal band (subtracted) and the band on the fundamental. Each band's
// output is weighted by its gain and summed.
enum class Band
{
    formant1,
    formant2,
    formant3,
    high,
    nasal,
    fundamental
};

inline constexpr int bandCount = 6;

// A band's coefficients from its frequency, held to 10 Hz .. 0.45 of the rate (a NaN becomes 10 Hz), and its
// damping 1 / Q, for several bands or several voices' bands side by side: a1, and g, the warped frequency
// (a2 = g a1, a3 = g a2).
template<class V>
void bandCoefficients (V frequency, V damping, V sampleRate, V& a1, V& warped) noexcept
{
    // larger (a, b) gives a where b is NaN: here the frequency is b.
    const V held = smaller (V (0.45f) * sampleRate, larger (V (10.0f), frequency));
    warped = VoiceMaths::tanOfBand (V (3.14159265358979f) * held / sampleRate);
    a1 = V (1.0f) / (V (1.0f) + warped * (warped + damping));
}

// One trapezoidal step of a band-pass filter, for one band or several side by side (four bands of one voice, or
// one band of several voices); returns the weighted band output. With g = a2 / a1 the step factors as
// u = s1 + g (x - s2), bp = a1 u, lp = s2 + g bp: the same values as the filter written out, in fewer operations.
template<class V>
V bandStep (V x, V& s1, V& s2, V a1, V g, V weight) noexcept
{
    const V u = s1 + g * (x - s2);
    const V bp = a1 * u;
    const V lp = s2 + g * bp;
    s1 = (bp + bp) - s1;
    s2 = (lp + lp) - s2;
    return weight * bp;
}

// A row of `width` weighted band outputs held `side` to a value, band i in lane i % side of value i / side: the
// single voice holds four of its bands in each register, the lanes one band (of each voice) in each value.
//
// Its sum is taken by halves: each band of the first half plus the one half the row on, until one is left. For
// the bank's eight, six sounding and two idle (6 and 7, +0): ((0 + 4) + (2 + 6)) + ((1 + 5) + (3 + 7)). That is
// the order the single voice's registers give: bands 0-3 and 4-7 in two four-lane registers, added lane by lane
// (bands four apart), then the upper two lanes onto the lower (two apart), then lane 1 onto lane 0. The lanes take
// the same order, idle bands included, so that every lane gives its voice's own bits: regrouped, float sums round
// differently, and an idle band's +0 turns a -0 into +0.
template<class V, int width, int side>
struct BandRow
{
    static_assert (width > 0 && (width & (width - 1)) == 0 && side > 0 && (side & (side - 1)) == 0);
    static constexpr int values = width > side ? width / side : 1;

    V value[(std::size_t) values];

    // Each band of the first half plus the one half the row on: a row half as wide. Where the halves share a value,
    // the upper half's lanes move down onto the lower half's.
    BandRow<V, width / 2, side> folded() const noexcept
    {
        BandRow<V, width / 2, side> half;
        if constexpr (width > side)
            for (int i = 0; i < half.values; ++i)
                half.value[i] = value[i] + value[i + half.values];
        else
            half.value[0] = value[0] + value[0].template movedDown<width / 2>();
        return half;
    }

    // The sum of the row's bands, folded until one is left: a float for one voice, a lane type for several.
    auto sum() const noexcept
    {
        if constexpr (width > 1)
            return folded().sum();
        else if constexpr (side > 1)
            return value[0].lane (0);
        else
            return value[0];
    }
};

// One filter after another, exactly as the bands are written down.
struct PlainSixBands
{
    SvfBand bands[bandCount];
    float gains[bandCount] = { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };

    void reset() noexcept
    {
        for (auto& b : bands)
            b.reset();
    }

    // All six bands and their gains, in band order; the nasal band's gain is subtracted.
    void setBands (const float* frequencies, const float* qualities, const float* newGains, float sampleRate) noexcept
    {
        for (int i = 0; i < bandCount; ++i)
        {
            bands[i].setBand (frequencies[i], qualities[i], sampleRate);
            gains[i] = newGains[i];
        }
    }

    float process (float x) noexcept
    {
        float out[bandCount];
        for (int i = 0; i < bandCount; ++i)
            out[i] = bands[i].process (x);
        return gains[0] * out[0] + gains[1] * out[1] + gains[2] * out[2] + gains[3] * out[3] - gains[4] * out[4] +
               gains[5] * out[5];
    }

    // A run of samples works on the filters in place.
    struct Run
    {
        PlainSixBands& bank;

        explicit Run (PlainSixBands& b) noexcept
            : bank (b)
        {
        }
        float process (float x) noexcept { return bank.process (x); }
        void processRun (float* x, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                x[i] = process (x[i]);
        }
        void finish() noexcept {}
    };
};

// The same six filters as two four-lane vectors (two lanes idle), the way the voice runs them: the same
// arithmetic per band, with each band's gain folded into its output weight.
struct SixBandBank
{
    static constexpr int lanes = 8;

    alignas (16) float s1[lanes] = {};
    alignas (16) float s2[lanes] = {};
    alignas (16) float a1[lanes] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float warp[lanes] = {};   // g, the warped frequency (a2 = g a1, a3 = g a2)
    alignas (16) float weight[lanes] = {}; // gain x k, negative for the nasal band, 0 in the idle lanes
    // What the coefficients were made for: nothing yet.
    alignas (16) float madeForF[lanes] = { NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN };
    alignas (16) float madeForQ[lanes] = {};
    alignas (16) float madeForG[lanes] = {};
    float madeForRate = 0.0f;

    void reset() noexcept
    {
        for (int i = 0; i < lanes; ++i)
            s1[i] = s2[i] = 0.0f;
    }

    // The coefficients were set from elsewhere: the next setBands remakes them all (a NaN never compares equal).
    void forgetCoefficients() noexcept
    {
        for (float& f : madeForF)
            f = std::numeric_limits<float>::quiet_NaN();
    }

    // All six bands and their gains, in band order; the nasal band's gain is subtracted. The same steps as a
    // single band's, four lanes at a time.
    void setBands (const float* frequencies, const float* qualities, const float* gains, float sampleRate) noexcept
    {
        alignas (16) float f[lanes] = { 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f };
        alignas (16) float q[lanes] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        alignas (16) float g[lanes] = {};
        for (int i = 0; i < bandCount; ++i)
        {
            f[i] = frequencies[i];
            q[i] = qualities[i];
            g[i] = i == (int) Band::nasal ? -gains[i] : gains[i];
        }
        using Four = sse2::FloatLanes;
        for (int i = 0; i < lanes; i += Four::count)
        {
            // Most control steps move only the bands on the fundamental: four bands whose inputs are those
            // their coefficients were made for keep them (a NaN never compares equal, so it is always remade).
            const Four fourF = Four::loadAligned (f + i), fourQ = Four::loadAligned (q + i),
                       fourG = Four::loadAligned (g + i);
            const auto moved = (fourF != Four::loadAligned (madeForF + i)) |
                               (fourQ != Four::loadAligned (madeForQ + i)) |
                               (fourG != Four::loadAligned (madeForG + i));
            if (! anyLane (moved) && sampleRate == madeForRate)
                continue;
            fourF.store (madeForF + i);
            fourQ.store (madeForQ + i);
            fourG.store (madeForG + i);

            // 10 Hz in place of a NaN, as the single band does.
            const Four damping = Four (1.0f) / fourQ;
            Four fourA1, warped;
            bandCoefficients (fourF, damping, Four (sampleRate), fourA1, warped);
            fourA1.store (a1 + i);
            warped.store (warp + i);
            (fourG * damping).store (weight + i);
        }
        madeForRate = sampleRate;
        // The idle lanes stay neutral and silent.
        for (int i = bandCount; i < lanes; ++i)
        {
            a1[i] = 1.0f;
            warp[i] = 0.0f;
        }
    }

    // A run of samples keeps the filter states in vector registers, two four-lane groups, taken from the bank at
    // its start and put back at its end: locals, which the samples written cannot reach.
    struct Run
    {
        SixBandBank& bank;

        explicit Run (SixBandBank& b) noexcept
            : bank (b)
        {
        }

        void processRun (float* x, int n) noexcept
        {
            using Four = sse2::FloatLanes;
            constexpr int groups = lanes / Four::count;
            Four s1[groups], s2[groups];
            for (int r = 0; r < groups; ++r)
            {
                s1[r] = Four::loadAligned (bank.s1 + r * Four::count);
                s2[r] = Four::loadAligned (bank.s2 + r * Four::count);
            }
            for (int i = 0; i < n; ++i)
            {
                const Four input = x[i];
                BandRow<Four, lanes, Four::count> weighted;
                for (int r = 0; r < groups; ++r)
                {
                    const int at = r * Four::count;
                    weighted.value[r] =
                        bandStep (input, s1[r], s2[r], Four::loadAligned (bank.a1 + at),
                                  Four::loadAligned (bank.warp + at), Four::loadAligned (bank.weight + at));
                }
                x[i] = weighted.sum();
            }
            for (int r = 0; r < groups; ++r)
            {
                s1[r].store (bank.s1 + r * Four::count);
                s2[r].store (bank.s2 + r * Four::count);
            }
        }

        void finish() noexcept {}
    };
};

// The six bands of several voices, one voice in each lane: the same step per band as SixBandBank's and the same
// sum (bandStep, BandRow), so every lane gives what its voice's own bank would.
template<class L>
struct SixBandLanes
{
    L s1[bandCount], s2[bandCount];
    L a1[bandCount], warp[bandCount], weight[bandCount];

    // Lane i from a voice's bank, or the other way round.
    void gatherCoefficients (int i, const SixBandBank& bank) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            a1[b].setLane (i, bank.a1[b]);
            warp[b].setLane (i, bank.warp[b]);
            weight[b].setLane (i, bank.weight[b]);
        }
    }
    void gatherState (int i, const SixBandBank& bank) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            s1[b].setLane (i, bank.s1[b]);
            s2[b].setLane (i, bank.s2[b]);
        }
    }
    void scatterState (int i, SixBandBank& bank) const noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            bank.s1[b] = s1[b].lane (i);
            bank.s2[b] = s2[b].lane (i);
        }
    }

    // A run of samples through the six bands, in place, summed as the single voice sums them (BandRow).
    struct Run
    {
        SixBandLanes& bank;

        explicit Run (SixBandLanes& b) noexcept
            : bank (b)
        {
        }

        void processRun (L* x, int n) noexcept
        {
            L s1[bandCount], s2[bandCount];
            for (int b = 0; b < bandCount; ++b)
            {
                s1[b] = bank.s1[b];
                s2[b] = bank.s2[b];
            }
            for (int i = 0; i < n; ++i)
            {
                const L input = x[i];
                BandRow<L, SixBandBank::lanes, 1> weighted;
                for (int b = 0; b < bandCount; ++b)
                    weighted.value[b] = bandStep (input, s1[b], s2[b], bank.a1[b], bank.warp[b], bank.weight[b]);
                // The single voice's idle bands, whose outputs are +0.
                for (int b = bandCount; b < SixBandBank::lanes; ++b)
                    weighted.value[b] = 0.0f;
                x[i] = weighted.sum();
            }
            for (int b = 0; b < bandCount; ++b)
            {
                bank.s1[b] = s1[b];
                bank.s2[b] = s2[b];
            }
        }

        void finish() noexcept {}
    };
};
} // namespace borstenspiel
