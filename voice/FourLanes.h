#pragma once

#include "voice/Lanes.h"

#include <emmintrin.h>

namespace borstenspiel::sse2
{
// Four voices side by side in SSE2 registers, which every x86-64 processor has. voice/EightLanes.h has the same
// vocabulary for eight; voice/LaneVoices.h is written once against it.

// One condition per lane: all bits set where it holds.
struct LaneMask
{
    __m128 bits;
};

// Four 32-bit integers: random states and delay-line positions.
struct IntLanes
{
    __m128i v;

    IntLanes() noexcept = default;
    IntLanes (__m128i value) noexcept
        : v (value)
    {
    }
    IntLanes (int32_t value) noexcept // the same value in every lane
        : v (_mm_set1_epi32 (value))
    {
    }

    uint32_t lane (int i) const noexcept
    {
        alignas (16) uint32_t values[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (values), v);
        return values[i];
    }
    void setLane (int i, uint32_t value) noexcept
    {
        alignas (16) uint32_t values[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (values), v);
        values[i] = value;
        v = _mm_load_si128 (reinterpret_cast<const __m128i*> (values));
    }
    void store (int32_t* values) const noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (values), v); }
};

struct FloatLanes
{
    using Mask = LaneMask;
    using Ints = IntLanes;
    static constexpr int count = 4;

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

    // Lane i is rows[i][k]: one sample of each row.
    static FloatLanes column (const float* const* rows, int k) noexcept
    {
        return _mm_setr_ps (rows[0][k], rows[1][k], rows[2][k], rows[3][k]);
    }

    static FloatLanes load (const float* values) noexcept { return _mm_loadu_ps (values); }
    // From values aligned to 16 bytes, which lets the load be an operand of the arithmetic that takes it.
    static FloatLanes loadAligned (const float* values) noexcept { return _mm_load_ps (values); }
    // Lane i's condition set where bit i is: laneBits the other way round.
    static LaneMask maskOfBits (unsigned bits) noexcept
    {
        const __m128i each = _mm_setr_epi32 (1, 2, 4, 8);
        return { _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_set1_epi32 ((int) bits), each), each)) };
    }
    void store (float* values) const noexcept { _mm_storeu_ps (values, v); }

    // Lane i holds lane i + k where there is one, the top k lanes the last: for sums across the lanes.
    template<int k>
    FloatLanes movedDown() const noexcept
    {
        static_assert (k > 0 && k < count);
        return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, std::min (k + 2, 3), std::min (k + 1, 3), k));
    }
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
inline FloatLanes operator- (FloatLanes a) noexcept // the sign flipped, as - flips a float's
{
    return _mm_xor_ps (a.v, _mm_set1_ps (-0.0f));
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
inline LaneMask operator<= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmple_ps (a.v, b.v) };
}
inline LaneMask operator>= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmpge_ps (a.v, b.v) };
}
// Not equal, or either a NaN, as != is for float.
inline LaneMask operator!= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm_cmpneq_ps (a.v, b.v) };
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

// Bit i set where lane i's condition holds.
inline unsigned laneBits (LaneMask m) noexcept
{
    return (unsigned) _mm_movemask_ps (m.bits);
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
    IntLanes bits (_mm_castps_si128 (m.bits));
    bits.setLane (i, value ? 0xffffffffu : 0u);
    m.bits = _mm_castsi128_ps (bits.v);
}

inline FloatLanes select (LaneMask condition, FloatLanes whenTrue, FloatLanes whenFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (condition.bits, whenTrue.v), _mm_andnot_ps (condition.bits, whenFalse.v));
}
// x where the condition holds, +0 elsewhere: with a subtraction, the same as a select between x - y and x.
inline FloatLanes onlyWhere (LaneMask condition, FloatLanes x) noexcept
{
    return _mm_and_ps (condition.bits, x.v);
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
// The magnitude of one with the sign of the other, as std::copysign.
inline FloatLanes copySign (FloatLanes magnitudeOf, FloatLanes signOf) noexcept
{
    const auto sign = _mm_set1_ps (-0.0f);
    return _mm_or_ps (_mm_andnot_ps (sign, magnitudeOf.v), _mm_and_ps (sign, signOf.v));
}
inline FloatLanes magnitude (FloatLanes x) noexcept
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v);
}

inline IntLanes operator^ (IntLanes a, IntLanes b) noexcept
{
    return _mm_xor_si128 (a.v, b.v);
}
inline IntLanes operator& (IntLanes a, IntLanes b) noexcept
{
    return _mm_and_si128 (a.v, b.v);
}
inline IntLanes operator+ (IntLanes a, IntLanes b) noexcept
{
    return _mm_add_epi32 (a.v, b.v);
}
inline IntLanes shiftedLeft (IntLanes a, int bits) noexcept
{
    return _mm_slli_epi32 (a.v, bits);
}
inline IntLanes shiftedRight (IntLanes a, int bits) noexcept // zeros shifted in
{
    return _mm_srli_epi32 (a.v, bits);
}
inline FloatLanes toFloat (IntLanes a) noexcept // as signed integers
{
    return _mm_cvtepi32_ps (a.v);
}
inline IntLanes truncated (FloatLanes a) noexcept // towards zero, as a cast to int32_t
{
    return _mm_cvttps_epi32 (a.v);
}

// Four samples of four lanes into four rows from sample `at` on: rows[i][at + k] = samples[k] lane i.
inline void storeRows (const FloatLanes* samples, float* const* rows, int at) noexcept
{
    __m128 r0 = samples[0].v, r1 = samples[1].v, r2 = samples[2].v, r3 = samples[3].v;
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    _mm_storeu_ps (rows[0] + at, r0);
    _mm_storeu_ps (rows[1] + at, r1);
    _mm_storeu_ps (rows[2] + at, r2);
    _mm_storeu_ps (rows[3] + at, r3);
}

// Each lane's sample from its own ring of floats at its own index.
inline FloatLanes fromRings (float* const* rings, IntLanes index) noexcept
{
    alignas (16) int32_t at[4];
    index.store (at);
    return _mm_setr_ps (rings[0][at[0]], rings[1][at[1]], rings[2][at[2]], rings[3][at[3]]);
}
} // namespace borstenspiel::sse2
