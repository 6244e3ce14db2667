#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Voices render side by side in vector lanes on x86-64: four in SSE2 registers everywhere, eight in AVX2
// registers where the processor has them (voice/FourLanes.h, voice/EightLanes.h). Every x86-64 processor has SSE2;
// the instrument is built for no other.
#if ! defined(__SSE2__) && ! defined(_M_X64)
#error "Borstenspiel is built for x86-64 processors"
#endif
#include <emmintrin.h>

namespace borstenspiel
{
// The sample types a voice's per-sample code is written for: float for one voice, and a FloatLanes type for
// four or eight voices side by side, one in each lane of a vector register. The functions below are the float
// forms; each lane type has its own beside it, with the same result in every lane as the float form gives:
// std::min and std::max keep their choice of operand, and every operation is a single correctly rounded step,
// so a voice sounds bit for bit the same either way.

inline float select (bool condition, float whenTrue, float whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}
inline float smaller (float a, float b) noexcept
{
    return std::min (a, b);
}
inline float larger (float a, float b) noexcept
{
    return std::max (a, b);
}
inline float squareRoot (float x) noexcept
{
    return std::sqrt (x);
}
inline float magnitude (float x) noexcept
{
    return std::abs (x);
}
inline bool anyLane (bool condition) noexcept
{
    return condition;
}

// v held to lo..hi as std::clamp holds it, for float or any lane type.
template<class V>
V clampedTo (V v, V lo, V hi) noexcept
{
    return select (v < lo, lo, select (hi < v, hi, v));
}

// The mask type that goes with a sample type: bool for float, the lane type's own otherwise.
template<class V>
struct MaskOfType
{
    using Type = typename V::Mask;
};
template<>
struct MaskOfType<float>
{
    using Type = bool;
};
template<>
struct MaskOfType<int32_t> // a count kept as a whole number by one voice, as a float by lanes
{
    using Type = bool;
};
template<class V>
using MaskOf = typename MaskOfType<V>::Type;
} // namespace borstenspiel
