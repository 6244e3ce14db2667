#pragma once

#include "voice/VoiceBlocks.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BORSTENSPIEL_SSE2 1
#endif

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

    void setBand (Band band, float frequency, float quality, float sampleRate) noexcept
    {
        bands[(int) band].setBand (frequency, quality, sampleRate);
    }

    void setGain (Band band, float gain) noexcept { gains[(int) band] = gain; }

    float process (float x) noexcept
    {
        float out[bandCount];
        for (int i = 0; i < bandCount; ++i)
            out[i] = bands[i].process (x);
        return gains[0] * out[0] + gains[1] * out[1] + gains[2] * out[2] + gains[3] * out[3] - gains[4] * out[4] +
               gains[5] * out[5];
    }
};

// The same six filters as two four-lane vectors (two lanes idle), the way the voice runs them: the same
// arithmetic per band, with each band's gain folded into its output weight.
struct SixBandBank
{
    static constexpr int lanes = 8;

    alignas (16) float s1[lanes] = {};
    alignas (16) float s2[lanes] = {};
    alignas (16) float a1[lanes] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float a2[lanes] = {};
    alignas (16) float a3[lanes] = {};
    alignas (16) float weight[lanes] = {}; // gain x k, negative for the nasal band
    float k[bandCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float gains[bandCount] = { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };

    void reset() noexcept
    {
        for (int i = 0; i < lanes; ++i)
            s1[i] = s2[i] = 0.0f;
    }

    void setBand (Band band, float frequency, float quality, float sampleRate) noexcept
    {
        SvfBand coefficients;
        coefficients.setBand (frequency, quality, sampleRate);
        const int i = (int) band;
        a1[i] = coefficients.a1;
        a2[i] = coefficients.a2;
        a3[i] = coefficients.a3;
        k[i] = coefficients.k;
        updateWeight (i);
    }

    void setGain (Band band, float gain) noexcept
    {
        gains[(int) band] = gain;
        updateWeight ((int) band);
    }

    float process (float x) noexcept
    {
#if BORSTENSPIEL_SSE2
        const __m128 input = _mm_set1_ps (x);
        const __m128 two = _mm_set1_ps (2.0f);
        __m128 sum = _mm_setzero_ps();
        for (int g = 0; g < lanes; g += 4)
        {
            const __m128 v1 = _mm_load_ps (s1 + g);
            const __m128 v2 = _mm_load_ps (s2 + g);
            const __m128 c1 = _mm_load_ps (a1 + g);
            const __m128 c2 = _mm_load_ps (a2 + g);
            const __m128 c3 = _mm_load_ps (a3 + g);
            const __m128 t = _mm_sub_ps (input, v2);
            const __m128 bp = _mm_add_ps (_mm_mul_ps (c1, v1), _mm_mul_ps (c2, t));
            const __m128 lp = _mm_add_ps (_mm_add_ps (v2, _mm_mul_ps (c2, v1)), _mm_mul_ps (c3, t));
            _mm_store_ps (s1 + g, _mm_sub_ps (_mm_mul_ps (two, bp), v1));
            _mm_store_ps (s2 + g, _mm_sub_ps (_mm_mul_ps (two, lp), v2));
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (weight + g), bp));
        }
        // Horizontal sum of the four lanes.
        const __m128 pairs = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
        const __m128 total = _mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1));
        return _mm_cvtss_f32 (total);
#else
        float sum = 0.0f;
        for (int i = 0; i < bandCount; ++i)
        {
            const float t = x - s2[i];
            const float bp = a1[i] * s1[i] + a2[i] * t;
            const float lp = s2[i] + a2[i] * s1[i] + a3[i] * t;
            s1[i] = 2.0f * bp - s1[i];
            s2[i] = 2.0f * lp - s2[i];
            sum += weight[i] * bp;
        }
        return sum;
#endif
    }

private:
    void updateWeight (int i) noexcept
    {
        const float sign = i == (int) Band::nasal ? -1.0f : 1.0f;
        weight[i] = sign * gains[i] * k[i];
    }
};
