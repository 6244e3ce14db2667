#pragma once

#include "voice/Lanes.h"
#include "voice/VoiceMaths.h"

#include <cmath>
#include <cstdint>

namespace borstenspiel
{
// Small building blocks that both sound models share.

// Xorshift generator (shifts 13, 17, 5). Cheap, deterministic per seed, never allocates.
struct Xorshift32
{
    uint32_t state = 0x9E3779B9u;

    uint32_t nextBits() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // A value in [-1, 1).
    float next() noexcept { return (float) nextBits() * 4.6566128730773926e-10f - 1.0f; }
};

// One trapezoidal state-variable filter step, band-pass output with unit gain at the centre frequency; for
// one filter or several side by side.
template<class V>
V bandPassStep (V& s1, V& s2, V a1, V a2, V a3, V k, V x) noexcept
{
    const V t = x - s2;
    const V bp = a1 * s1 + a2 * t;
    const V lp = s2 + a2 * s1 + a3 * t;
    s1 = V (2.0f) * bp - s1;
    s2 = V (2.0f) * lp - s2;
    return k * bp;
}

// Trapezoidal state-variable filter, used for its band-pass output only.
struct SvfBand
{
    float s1 = 0.0f, s2 = 0.0f;
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;

    template<class Maths = PlainVoiceMaths>
    void setBand (float frequency, float quality, float sampleRate) noexcept
    {
        const float highest = 0.45f * sampleRate;
        if (frequency > highest)
            frequency = highest;
        else if (! (frequency >= 10.0f)) // also catches NaN
            frequency = 10.0f;

        const float g = Maths::tanOfBand (3.14159265358979f * frequency / sampleRate);
        k = 1.0f / quality;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    // Band output with unit gain at the centre frequency.
    float process (float x) noexcept { return bandPassStep (s1, s2, a1, a2, a3, k, x); }
};

// Length of the next breath burst in seconds; 0 (and no draw) when breath is too low for bursts.
inline float nextBurstLength (float breath, Xorshift32& random) noexcept
{
    if (breath < 0.02f)
        return 0.0f;
    return 3.0f * std::pow (0.1f, breath) * (1.0f + 0.12f * random.next());
}
} // namespace borstenspiel
