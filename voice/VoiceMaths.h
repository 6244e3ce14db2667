#pragma once

#include "voice/Lanes.h"

#include "voice/FourLanes.h"

#include <algorithm>
#include <cmath>

namespace borstenspiel
{
// Cheap stand-ins for the library functions a voice calls on every sample or control step. All stay far
// below audibility: the tanh within 6e-6, the sine within 1e-6 of the library results.
namespace VoiceMaths
{
// Rational tanh from the continued fraction of tanh, clamped where the fraction stops being accurate; for one
// sample or for several voices' samples at once.
template<class V>
V tanh (V x) noexcept
{
    const V clampedX = smaller (larger (x, V (-6.2f)), V (6.2f)); // NaN passes through
    const V y = clampedX * clampedX;
    const V numerator = V (1.0f) + y * (V (0.13725490196f) +
                                        y * (V (0.00392156862745f) + y * (V (2.8729440494e-5f) + y * 2.901963686e-8f)));
    const V denominator =
        V (1.0f) +
        y * (V (0.470588235294f) + y * (V (0.0274509803922f) + y * (V (4.0221216692e-4f) + y * 1.305883659e-6f)));
    return clampedX * numerator / denominator;
}

// tan x for 0 <= x <= 0.45 pi (a band's warped frequency), for one band or several side by side, from the
// continued fraction of tan: within 1e-6 of the library result relative to the value:
// x (1 + y (n1 + y n2)) / (1 + y (d1 + y (d2 + y d3))), y = x².
namespace TanFraction
{
inline constexpr float n1 = -0.121212121212f, n2 = 0.00202020202020f;
inline constexpr float d1 = -0.454545454545f, d2 = 0.0202020202020f, d3 = -9.62000962001e-5f;
} // namespace TanFraction

template<class V>
V tanOfBand (V x) noexcept
{
    using namespace TanFraction;
    const V y = x * x;
    const V numerator = V (1.0f) + y * (V (n1) + y * V (n2));
    const V denominator = V (1.0f) + y * (V (d1) + y * (V (d2) + y * V (d3)));
    return x * numerator / denominator;
}

// sin (2 pi phase) for a phase in [0, 1): folded onto a quarter wave and a Taylor series to the 11th power.
namespace SineSeries
{
inline constexpr float c3 = -1.0f / 6.0f, c5 = 1.0f / 120.0f, c7 = -1.0f / 5040.0f, c9 = 1.0f / 362880.0f,
                       c11 = -1.0f / 39916800.0f;
} // namespace SineSeries

inline float sinTwoPi (float phase) noexcept
{
    using namespace SineSeries;
    float q = phase > 0.5f ? phase - 1.0f : phase; // -0.5 .. 0.5
    if (q > 0.25f)
        q = 0.5f - q;
    else if (q < -0.25f)
        q = -0.5f - q;
    const float z = 6.28318530718f * q; // -pi/2 .. pi/2
    const float z2 = z * z;
    return z * (1.0f + z2 * (c3 + z2 * (c5 + z2 * (c7 + z2 * (c9 + z2 * c11)))));
}

// The frequency of a pitch in semitones on the keys' scale, where 69 is 440 Hz; exp2 is the library's, lane by
// lane for several voices.
template<class V, class Exp2>
V hertzOfPitch (V semitones, Exp2&& exp2) noexcept
{
    return V (440.0f) * exp2 ((semitones - V (69.0f)) / V (12.0f));
}
inline float hertzOfPitch (float semitones) noexcept
{
    return hertzOfPitch (semitones, [] (float x) { return std::exp2 (x); });
}

// The tremolo phase k samples after a run starts at phase start. It moves by less than 0.06 in a run at any
// rate, so it wraps at most once.
inline float tremoloPhaseAfter (float start, float step, int k) noexcept
{
    const float phase = start + (float) k * step;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// sin (2 pi phase) for a phase in [0, 1) in every lane of a lane type (voice/FourLanes.h, voice/EightLanes.h), as
// sinTwoPi works it out for one, with the branches as lane masks.
template<class Lanes>
Lanes sinTwoPiOfLanes (Lanes phase) noexcept
{
    using namespace SineSeries;
    const Lanes half = 0.5f, quarter = 0.25f;
    Lanes q = phase - onlyWhere (phase > half, Lanes (1.0f)); // phase - 0 is phase, bit for bit
    // Beyond a quarter either way q folds to 0.5 - q or -0.5 - q: the half with q's sign, less q.
    q = select (magnitude (q) > quarter, copySign (half, q) - q, q);
    const Lanes z = Lanes (6.28318530718f) * q;
    const Lanes z2 = z * z;
    return z *
           (Lanes (1.0f) + z2 * (Lanes (c3) + z2 * (Lanes (c5) + z2 * (Lanes (c7) + z2 * (Lanes (c9) + z2 * c11)))));
}

// The tremolo phase k samples after start as tremoloPhaseAfter has it, in every lane.
template<class Lanes>
Lanes tremoloPhaseAfterOfLanes (Lanes start, Lanes step, Lanes k) noexcept
{
    const Lanes unwrapped = start + k * step;
    return unwrapped - onlyWhere (unwrapped >= Lanes (1.0f), Lanes (1.0f)); // less 0 is the same, bit for bit
}

// A tremolo's gain 1 - depth * (0.5 + 0.5 sin (2 pi phase)), the phase k samples after start, in every lane:
// several samples of one tremolo, or one sample of several.
template<class Lanes>
Lanes tremoloGainOfLanes (Lanes start, Lanes step, Lanes depth, Lanes k) noexcept
{
    const Lanes phase = tremoloPhaseAfterOfLanes (start, step, k);
    return Lanes (1.0f) - depth * (Lanes (0.5f) + Lanes (0.5f) * sinTwoPiOfLanes (phase));
}

// A tremolo's gains 1 - depth * (0.5 + 0.5 sin (2 pi phase)) for the n samples of a run.
inline void tremoloGains (float start, float step, float depth, float* gains, int n) noexcept
{
    int i = 0;
    // Four at a time.
    using Four = sse2::FloatLanes;
    const Four amount = depth, first = start, increment = step;
    for (; i + 4 <= n; i += 4)
    {
        const Four k = _mm_setr_ps ((float) (i + 1), (float) (i + 2), (float) (i + 3), (float) (i + 4));
        tremoloGainOfLanes (first, increment, amount, k).store (gains + i);
    }
    for (; i < n; ++i)
        gains[i] = 1.0f - depth * (0.5f + 0.5f * sinTwoPi (tremoloPhaseAfter (start, step, i + 1)));
}

// The series sin (2 pi k phase) / k over k = 1..count (at most 5) for the samples of a run, the phase
// moving by a fixed increment per sample. The fundamental turns as a unit vector, rotated once per sample
// from its exact value at the start of the run (over a run the error stays near float rounding); the
// higher harmonics follow from the Chebyshev recurrence sin (k x) = 2 cos x sin ((k - 1) x) - sin ((k - 2) x).
// For one voice (V = float) or several side by side, each lane started from its own voice's values.
template<class V>
class RotatingHarmonics
{
public:
    RotatingHarmonics() noexcept = default;

    RotatingHarmonics (float phase, float increment, int count) noexcept { start (phase, increment, count); }

    // Where a run starts, in every lane of a single voice or in one lane of several.
    void start (float phase, float increment, int count, int laneIndex = 0) noexcept
    {
        startPhase (phase, laneIndex);
        setStep (increment, count, laneIndex);
    }

    // The two halves of a start: where the fundamental stands, and how far it turns per sample and how many
    // harmonics sound, which change only with the pitch.
    void startPhase (float phase, int laneIndex) noexcept
    {
        setLane (sine, laneIndex, sinTwoPi (phase));
        setLane (cosine, laneIndex, sinTwoPi (phase < 0.75f ? phase + 0.25f : phase - 0.75f));
    }
    void setStep (float increment, int count, int laneIndex) noexcept
    {
        setLane (stepSine, laneIndex, sinTwoPi (increment));
        setLane (stepCosine, laneIndex, sinTwoPi (0.25f - increment));
        for (int k = 0; k < 5; ++k)
            setLane (weights[k], laneIndex, k < count ? 1.0f / (float) (k + 1) : 0.0f);
    }

    // The series one increment further on; the caller's own phase is not needed.
    V next (V) noexcept
    {
        const V s = sine * stepCosine + cosine * stepSine;
        const V c = cosine * stepCosine - sine * stepSine;
        sine = s;
        cosine = c;
        const V twoCos = V (2.0f) * c;
        const V s2 = twoCos * s;
        const V s3 = twoCos * s2 - s;
        const V s4 = twoCos * s3 - s2;
        const V s5 = twoCos * s4 - s3;
        return weights[0] * s + weights[1] * s2 + weights[2] * s3 + weights[3] * s4 + weights[4] * s5;
    }

private:
    V sine {}, cosine {}, stepSine {}, stepCosine {};
    V weights[5] {};

    static void setLane (float& value, int, float x) noexcept { value = x; }
    template<class Lanes>
    static void setLane (Lanes& value, int laneIndex, float x) noexcept
    {
        value.setLane (laneIndex, x);
    }
};
} // namespace VoiceMaths

// The arithmetic a model runs per sample, chosen at compile time: the fast forms the instrument ships with,
// and the plain library forms they are measured against.
struct FastVoiceMaths
{
    template<class V>
    static V tanh (V x) noexcept
    {
        return VoiceMaths::tanh (x);
    }
    static float sinTwoPi (float phase) noexcept { return VoiceMaths::sinTwoPi (phase); }
    static float tanOfBand (float x) noexcept { return VoiceMaths::tanOfBand (x); }
    static void tremoloGains (float start, float step, float depth, float* gains, int n) noexcept
    {
        VoiceMaths::tremoloGains (start, step, depth, gains, n);
    }
    static float cosTwoPiQuarter (float phase) noexcept { return VoiceMaths::sinTwoPi (0.25f - phase); } // 0..0.25
    template<class V>
    using Harmonics = VoiceMaths::RotatingHarmonics<V>;
};

struct PlainVoiceMaths
{
    static float tanh (float x) noexcept { return std::tanh (x); }
    static float sinTwoPi (float phase) noexcept { return std::sin (6.28318530718f * phase); }
    static float tanOfBand (float x) noexcept { return std::tan (x); }
    static void tremoloGains (float start, float step, float depth, float* gains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            gains[i] = 1.0f - depth * (0.5f + 0.5f * sinTwoPi (VoiceMaths::tremoloPhaseAfter (start, step, i + 1)));
    }
    static float cosTwoPiQuarter (float phase) noexcept { return std::cos (6.28318530718f * phase); }

    // The harmonic series straight from the phase, one sine per harmonic.
    struct PlainHarmonics
    {
        int count;
        PlainHarmonics (float, float, int harmonicCount) noexcept
            : count (harmonicCount)
        {
        }
        float next (float phase) const noexcept
        {
            float sum = 0.0f;
            for (int k = 1; k <= count; ++k)
                sum += std::sin (6.28318530718f * (float) k * phase) / (float) k;
            return sum;
        }
    };
    template<class V>
    using Harmonics = PlainHarmonics;
};
} // namespace borstenspiel
