#pragma once

#include <cmath>

// Cheap stand-ins for the two library functions a voice calls on every sample. Both stay far below
// audibility: the tanh within 6e-6, the sine within 1e-6 of the library results.
namespace VoiceMaths
{
// Rational tanh from the continued fraction of tanh, clamped where the fraction stops being accurate.
inline float tanh (float x) noexcept
{
    const float clampedX = x > 6.2f ? 6.2f : (x < -6.2f ? -6.2f : x); // NaN passes through
    const float y = clampedX * clampedX;
    const float numerator =
        1.0f + y * (0.13725490196f + y * (0.00392156862745f + y * (2.8729440494e-5f + y * 2.901963686e-8f)));
    const float denominator =
        1.0f + y * (0.470588235294f + y * (0.0274509803922f + y * (4.0221216692e-4f + y * 1.305883659e-6f)));
    return clampedX * numerator / denominator;
}

// sin (2 pi phase) for a phase in [0, 1): folded onto a quarter wave and a Taylor series to the 11th power.
inline float sinTwoPi (float phase) noexcept
{
    float q = phase > 0.5f ? phase - 1.0f : phase; // -0.5 .. 0.5
    if (q > 0.25f)
        q = 0.5f - q;
    else if (q < -0.25f)
        q = -0.5f - q;
    const float z = 6.28318530718f * q; // -pi/2 .. pi/2
    const float z2 = z * z;
    return z * (1.0f + z2 * (-1.0f / 6.0f +
                             z2 * (1.0f / 120.0f +
                                   z2 * (-1.0f / 5040.0f + z2 * (1.0f / 362880.0f + z2 * (-1.0f / 39916800.0f))))));
}
} // namespace VoiceMaths

// The arithmetic a model runs per sample, chosen at compile time: the fast forms the instrument ships with,
// and the plain library forms they are measured against.
struct FastVoiceMaths
{
    static float tanh (float x) noexcept { return VoiceMaths::tanh (x); }
    static float sinTwoPi (float phase) noexcept { return VoiceMaths::sinTwoPi (phase); }
};

struct PlainVoiceMaths
{
    static float tanh (float x) noexcept { return std::tanh (x); }
    static float sinTwoPi (float phase) noexcept { return std::sin (6.28318530718f * phase); }
};
