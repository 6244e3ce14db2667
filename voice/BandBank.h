#pragma once

#include "voice/Lanes.h"
#include "voice/VoiceBlocks.h"
#include "voice/VoiceCore.h"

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
        for (int i = 0; i < lanes; i += 4)
        {
            // Most control steps move only the bands on the fundamental: four bands whose inputs are those
            // their coefficients were made for keep them (a NaN never compares equal, so it is always remade).
            const __m128 fourF = _mm_load_ps (f + i), fourQ = _mm_load_ps (q + i), fourG = _mm_load_ps (g + i);
            const __m128 moved = _mm_or_ps (_mm_or_ps (_mm_cmpneq_ps (fourF, _mm_load_ps (madeForF + i)),
                                                       _mm_cmpneq_ps (fourQ, _mm_load_ps (madeForQ + i))),
                                            _mm_cmpneq_ps (fourG, _mm_load_ps (madeForG + i)));
            if (_mm_movemask_ps (moved) == 0 && sampleRate == madeForRate)
                continue;
            _mm_store_ps (madeForF + i, fourF);
            _mm_store_ps (madeForQ + i, fourQ);
            _mm_store_ps (madeForG + i, fourG);

            // 10 Hz in place of a NaN, as the single band does.
            using Four = sse2::FloatLanes;
            const Four damping = Four (1.0f) / Four (fourQ);
            Four fourA1, warped;
            bandCoefficients (Four (fourF), damping, Four (sampleRate), fourA1, warped);
            fourA1.store (a1 + i);
            warped.store (warp + i);
            (Four (fourG) * damping).store (weight + i);
        }
        madeForRate = sampleRate;
        // The idle lanes stay neutral and silent.
        for (int i = bandCount; i < lanes; ++i)
        {
            a1[i] = 1.0f;
            warp[i] = 0.0f;
        }
    }

    // A run of samples keeps the filter states in vector registers, two four-lane groups; the coefficients
    // are read from the bank, which leaves registers free for the rest of the voice.
    struct Run
    {
        SixBandBank& bank;
        __m128 s1Low, s1High, s2Low, s2High;

        explicit Run (SixBandBank& b) noexcept
            : bank (b)
            , s1Low (_mm_load_ps (b.s1))
            , s1High (_mm_load_ps (b.s1 + 4))
            , s2Low (_mm_load_ps (b.s2))
            , s2High (_mm_load_ps (b.s2 + 4))
        {
        }

        float process (float x) noexcept
        {
            const __m128 input = _mm_set1_ps (x);
            const auto& b = bank;
            const __m128 sum = _mm_add_ps (step (input, s1Low, s2Low, b.a1, b.warp, b.weight),
                                           step (input, s1High, s2High, b.a1 + 4, b.warp + 4, b.weight + 4));
            const __m128 pairs = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
            return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
        }

        void processRun (float* x, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                x[i] = process (x[i]);
        }

        void finish() noexcept
        {
            _mm_store_ps (bank.s1, s1Low);
            _mm_store_ps (bank.s1 + 4, s1High);
            _mm_store_ps (bank.s2, s2Low);
            _mm_store_ps (bank.s2 + 4, s2High);
        }

    private:
        // One trapezoidal step of four filters; returns their weighted band outputs. With g = a2 / a1 the
        // step factors as u = s1 + g (x - s2), bp = a1 u, lp = s2 + g bp: the same values in fewer operations.
        static __m128 step (__m128 x, __m128& s1, __m128& s2, const float* a1, const float* g,
                            const float* weight) noexcept
        {
            const __m128 warped = _mm_load_ps (g);
            const __m128 u = _mm_add_ps (s1, _mm_mul_ps (warped, _mm_sub_ps (x, s2)));
            const __m128 bp = _mm_mul_ps (_mm_load_ps (a1), u);
            const __m128 lp = _mm_add_ps (s2, _mm_mul_ps (warped, bp));
            s1 = _mm_sub_ps (_mm_add_ps (bp, bp), s1);
            s2 = _mm_sub_ps (_mm_add_ps (lp, lp), s2);
            return _mm_mul_ps (_mm_load_ps (weight), bp);
        }
    };
};

// The six bands of several voices, one voice in each lane: the same step per band as SixBandBank's, and its sum
// of the weighted bands in the same order, so every lane gives what its voice's own bank would.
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
    // The values that follow the bands' frequencies; the weights follow the gains and qualities alone.
    void gatherFrequencies (int i, const SixBandBank& bank) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            a1[b].setLane (i, bank.a1[b]);
            warp[b].setLane (i, bank.warp[b]);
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
    // The frequencies' coefficients back to a voice's bank, which remakes them all at its own next step (a NaN
    // never compares equal to what they are made for).
    void scatterFrequencies (int i, SixBandBank& bank) const noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            bank.a1[b] = a1[b].lane (i);
            bank.warp[b] = warp[b].lane (i);
        }
        for (float& f : bank.madeForF)
            f = std::numeric_limits<float>::quiet_NaN();
    }
    void scatterState (int i, SixBandBank& bank) const noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            bank.s1[b] = s1[b].lane (i);
            bank.s2[b] = s2[b].lane (i);
        }
    }

    // A run of samples through the six bands, in place. The bank's two vectors hold bands 0-3 and 4-5 with two
    // silent lanes; it adds them lane by lane, then the halves, then the pairs: ((0 + 4) + (2 + 0)) +
    // ((1 + 5) + (3 + 0)), the sum taken here.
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
            const L zero = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const L input = x[i];
                L t[bandCount];
                for (int b = 0; b < bandCount; ++b)
                    t[b] = step (input, s1[b], s2[b], b);
                x[i] = ((t[0] + t[4]) + (t[2] + zero)) + ((t[1] + t[5]) + (t[3] + zero));
            }
            for (int b = 0; b < bandCount; ++b)
            {
                bank.s1[b] = s1[b];
                bank.s2[b] = s2[b];
            }
        }

        void finish() noexcept {}

    private:
        // One trapezoidal step of band i, as SixBandBank takes it; its weighted band output.
        L step (L x, L& s1, L& s2, int i) const noexcept
        {
            const L g = bank.warp[i];
            const L u = s1 + g * (x - s2);
            const L bp = bank.a1[i] * u;
            const L lp = s2 + g * bp;
            s1 = (bp + bp) - s1;
            s2 = (lp + lp) - s2;
            return bank.weight[i] * bp;
        }
    };
};
} // namespace borstenspiel
