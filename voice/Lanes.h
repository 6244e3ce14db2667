#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BORSTENSPIEL_LANES 1
#endif

namespace borstenspiel
{
// The sample types a voice's per-sample code is written for: float for one voice, FloatLanes for four voices
// side by side, one in each lane of a vector register. The functions below have one form for each, with
// the same result in every lane as the float form gives: std::min and std::max keep their choice of operand,
// and every operation is a single correctly rounded step, so a voice sounds bit for bit the same either way.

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

#if BORSTENSPIEL_LANES
inline constexpr int laneCount = 4;

// One condition per lane: all bits set where it holds.
struct LaneMask
{
    __m128 bits;
};

struct FloatLanes
{
    __m128 v;

    FloatLanes() noexcept = default;
    FloatLanes (__m128 value) noexcept
        : v (value)
    {
    }
    FloatLanes (float value) noexcept // the same value in every lane
        : v (_mm_set1_ps (value))
    {
    }

    float lane (int i) const noexcept { return v[i]; }
    void setLane (int i, float value) noexcept { v[i] = value; }
};

inline FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept
{
    return _mm_add_ps (a.v, b.v);
}
inline FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept
{
    return _mm_sub_ps (a.v, b.v);
}
inline FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept
{
    return _mm_mul_ps (a.v, b.v);
}
inline FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept
{
    return _mm_div_ps (a.v, b.v);
}
inline FloatLanes& operator+= (FloatLanes& a, FloatLanes b) noexcept
{
    return a = a + b;
}
inline FloatLanes& operator-= (FloatLanes& a, FloatLanes b) noexcept
{
    return a = a - b;
}
inline FloatLanes& operator*= (FloatLanes& a, FloatLanes b) noexcept
{
    return a = a * b;
}

inline LaneMask operator<(FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmplt_ps (a.v, b.v) };
}
inline LaneMask operator> (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmpgt_ps (a.v, b.v) };
}
inline LaneMask operator>= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmpge_ps (a.v, b.v) };
}
inline LaneMask operator& (LaneMask a, LaneMask b) noexcept
{
    return { _mm_and_ps (a.bits, b.bits) };
}
inline LaneMask operator| (LaneMask a, LaneMask b) noexcept
{
    return { _mm_or_ps (a.bits, b.bits) };
}
inline LaneMask operator!= (LaneMask a, LaneMask b) noexcept // exclusive or, as != is for bool
{
    return { _mm_xor_ps (a.bits, b.bits) };
}
inline LaneMask operator!(LaneMask a) noexcept
{
    return { _mm_xor_ps (a.bits, _mm_castsi128_ps (_mm_set1_epi32 (-1))) };
}

inline bool anyLane (LaneMask m) noexcept
{
    return _mm_movemask_ps (m.bits) != 0;
}
inline bool lane (LaneMask m, int i) noexcept
{
    return ((_mm_movemask_ps (m.bits) >> i) & 1) != 0;
}
inline void setLane (LaneMask& m, int i, bool value) noexcept
{
    alignas (16) int32_t bits[laneCount];
    _mm_store_si128 (reinterpret_cast<__m128i*> (bits), _mm_castps_si128 (m.bits));
    bits[i] = value ? -1 : 0;
    m.bits = _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (bits)));
}

inline FloatLanes select (LaneMask condition, FloatLanes whenTrue, FloatLanes whenFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (condition.bits, whenTrue.v), _mm_andnot_ps (condition.bits, whenFalse.v));
}
// std::min (a, b) is b < a ? b : a, which is what minps gives with the operands swapped; the same for max.
inline FloatLanes smaller (FloatLanes a, FloatLanes b) noexcept
{
    return _mm_min_ps (b.v, a.v);
}
inline FloatLanes larger (FloatLanes a, FloatLanes b) noexcept
{
    return _mm_max_ps (b.v, a.v);
}
inline FloatLanes squareRoot (FloatLanes x) noexcept
{
    return _mm_sqrt_ps (x.v);
}
inline FloatLanes magnitude (FloatLanes x) noexcept
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v);
}
#endif

// The mask type that goes with a sample type.
template<class V>
struct MaskOfType
{
    using Type = bool;
};
#if BORSTENSPIEL_LANES
template<>
struct MaskOfType<FloatLanes>
{
    using Type = LaneMask;
};
#endif
template<class V>
using MaskOf = typename MaskOfType<V>::Type;
} // namespace borstenspiel
