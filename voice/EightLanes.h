#pragma once

#include "voice/Lanes.h"

#include <immintrin.h>
#include <utility>

#if ! defined(__AVX2__)
#error "Eight lanes need AVX2: include this header only where the compiler may use it"
#endif

namespace borstenspiel::avx2
{
// Eight voices side by side in AVX2 registers: the vocabulary of voice/FourLanes.h, eight lanes wide. Only the
// translation unit compiled for AVX2 includes it, and everything it makes carries this namespace, so that no
// function compiled for AVX2 can stand in for one the rest of the program shares.

// One condition per lane: all bits set where it holds.
struct LaneMask
{
    __m256 bits;
};

// Eight 32-bit integers: random states and delay-line positions.
struct IntLanes
{
    __m256i v;

    IntLanes() noexcept = default;
    IntLanes (__m256i value) noexcept
        : v (value)
    {
    }
    IntLanes (int32_t value) noexcept // the same value in every lane
        : v (_mm256_set1_epi32 (value))
    {
    }

    uint32_t lane (int i) const noexcept
    {
        alignas (32) uint32_t values[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (values), v);
        return values[i];
    }
    void setLane (int i, uint32_t value) noexcept
    {
        alignas (32) uint32_t values[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (values), v);
        values[i] = value;
        v = _mm256_load_si256 (reinterpret_cast<const __m256i*> (values));
    }
    void store (int32_t* values) const noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (values), v); }
};

// Four floats beside four doubles (DoubleLanes): half of a FloatLanes.
struct HalfFloatLanes
{
    __m128 v;

    HalfFloatLanes() noexcept = default;
    HalfFloatLanes (__m128 value) noexcept
        : v (value)
    {
    }
};

struct FloatLanes
{
    using Mask = LaneMask;
    using Ints = IntLanes;
    static constexpr int count = 8;

    __m256 v;

    FloatLanes() noexcept = default;
    FloatLanes (__m256 value) noexcept
        : v (value)
    {
    }
    FloatLanes (float value) noexcept // the same value in every lane
        : v (_mm256_set1_ps (value))
    {
    }

    float lane (int i) const noexcept { return v[i]; }
    void setLane (int i, float value) noexcept { v[i] = value; }

    // Lane i is rows[i][k]: one sample of each row.
    static FloatLanes column (const float* const* rows, int k) noexcept
    {
        return _mm256_setr_ps (rows[0][k], rows[1][k], rows[2][k], rows[3][k], rows[4][k], rows[5][k], rows[6][k],
                               rows[7][k]);
    }

    static FloatLanes load (const float* values) noexcept { return _mm256_loadu_ps (values); }
    // From values aligned to 32 bytes.
    static FloatLanes loadAligned (const float* values) noexcept { return _mm256_load_ps (values); }
    // Four floats in the low half, the high half left for setHighHalf to fill.
    static FloatLanes ofLowHalf (HalfFloatLanes low) noexcept { return _mm256_castps128_ps256 (low.v); }
    void setHighHalf (HalfFloatLanes high) noexcept { v = _mm256_insertf128_ps (v, high.v, 1); }
    // Lane i's condition set where bit i is: laneBits the other way round.
    static LaneMask maskOfBits (unsigned bits) noexcept
    {
        const __m256i each = _mm256_setr_epi32 (1, 2, 4, 8, 16, 32, 64, 128);
        return { _mm256_castsi256_ps (
            _mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_set1_epi32 ((int) bits), each), each)) };
    }
    void store (float* values) const noexcept { _mm256_storeu_ps (values, v); }

    // Lane i holds lane i + k where there is one, the top k lanes the last: for sums across the lanes.
    template<int k>
    FloatLanes movedDown() const noexcept
    {
        static_assert (k > 0 && k < count);
        const auto from = [] (int i) { return std::min (i + k, count - 1); };
        return _mm256_permutevar8x32_ps (
            v, _mm256_setr_epi32 (from (0), from (1), from (2), from (3), from (4), from (5), from (6), from (7)));
    }
};

inline FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept
{
    return _mm256_add_ps (a.v, b.v);
}
inline FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept
{
    return _mm256_sub_ps (a.v, b.v);
}
inline FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept
{
    return _mm256_mul_ps (a.v, b.v);
}
inline FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept
{
    return _mm256_div_ps (a.v, b.v);
}
inline FloatLanes operator- (FloatLanes a) noexcept // the sign flipped, as - flips a float's
{
    return _mm256_xor_ps (a.v, _mm256_set1_ps (-0.0f));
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

// Ordered, non-signalling comparisons, as the SSE2 ones and the float ones are.
inline LaneMask operator<(FloatLanes a, FloatLanes b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) };
}
inline LaneMask operator> (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) };
}
inline LaneMask operator<= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) };
}
inline LaneMask operator>= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) };
}
// Not equal, or either a NaN, as != is for float.
inline LaneMask operator!= (FloatLanes a, FloatLanes b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_NEQ_UQ) };
}
inline LaneMask operator& (LaneMask a, LaneMask b) noexcept
{
    return { _mm256_and_ps (a.bits, b.bits) };
}
inline LaneMask operator| (LaneMask a, LaneMask b) noexcept
{
    return { _mm256_or_ps (a.bits, b.bits) };
}
inline LaneMask operator!= (LaneMask a, LaneMask b) noexcept // exclusive or, as != is for bool
{
    return { _mm256_xor_ps (a.bits, b.bits) };
}
inline LaneMask operator!(LaneMask a) noexcept
{
    return { _mm256_xor_ps (a.bits, _mm256_castsi256_ps (_mm256_set1_epi32 (-1))) };
}

// Bit i set where lane i's condition holds.
inline unsigned laneBits (LaneMask m) noexcept
{
    return (unsigned) _mm256_movemask_ps (m.bits);
}
inline bool anyLane (LaneMask m) noexcept
{
    return _mm256_movemask_ps (m.bits) != 0;
}
inline bool lane (LaneMask m, int i) noexcept
{
    return ((_mm256_movemask_ps (m.bits) >> i) & 1) != 0;
}
inline void setLane (LaneMask& m, int i, bool value) noexcept
{
    IntLanes bits (_mm256_castps_si256 (m.bits));
    bits.setLane (i, value ? 0xffffffffu : 0u);
    m.bits = _mm256_castsi256_ps (bits.v);
}

inline FloatLanes select (LaneMask condition, FloatLanes whenTrue, FloatLanes whenFalse) noexcept
{
    return _mm256_blendv_ps (whenFalse.v, whenTrue.v, condition.bits);
}
// x where the condition holds, +0 elsewhere: with a subtraction, the same as a select between x - y and x.
inline FloatLanes onlyWhere (LaneMask condition, FloatLanes x) noexcept
{
    return _mm256_and_ps (condition.bits, x.v);
}
// std::min (a, b) is b < a ? b : a, which is what minps gives with the operands swapped; the same for max.
inline FloatLanes smaller (FloatLanes a, FloatLanes b) noexcept
{
    return _mm256_min_ps (b.v, a.v);
}
inline FloatLanes larger (FloatLanes a, FloatLanes b) noexcept
{
    return _mm256_max_ps (b.v, a.v);
}
inline FloatLanes squareRoot (FloatLanes x) noexcept
{
    return _mm256_sqrt_ps (x.v);
}
// The magnitude of one with the sign of the other, as std::copysign.
inline FloatLanes copySign (FloatLanes magnitudeOf, FloatLanes signOf) noexcept
{
    const auto sign = _mm256_set1_ps (-0.0f);
    return _mm256_or_ps (_mm256_andnot_ps (sign, magnitudeOf.v), _mm256_and_ps (sign, signOf.v));
}
inline FloatLanes magnitude (FloatLanes x) noexcept
{
    return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x.v);
}

inline IntLanes operator^ (IntLanes a, IntLanes b) noexcept
{
    return _mm256_xor_si256 (a.v, b.v);
}
inline IntLanes operator& (IntLanes a, IntLanes b) noexcept
{
    return _mm256_and_si256 (a.v, b.v);
}
inline IntLanes operator+ (IntLanes a, IntLanes b) noexcept
{
    return _mm256_add_epi32 (a.v, b.v);
}
inline IntLanes shiftedLeft (IntLanes a, int bits) noexcept
{
    return _mm256_slli_epi32 (a.v, bits);
}
inline IntLanes shiftedRight (IntLanes a, int bits) noexcept // zeros shifted in
{
    return _mm256_srli_epi32 (a.v, bits);
}
inline FloatLanes toFloat (IntLanes a) noexcept // as signed integers
{
    return _mm256_cvtepi32_ps (a.v);
}
inline IntLanes truncated (FloatLanes a) noexcept // towards zero, as a cast to int32_t
{
    return _mm256_cvttps_epi32 (a.v);
}

// Eight samples of eight lanes into eight rows from sample `at` on: rows[i][at + k] = samples[k] lane i.
inline void storeRows (const FloatLanes* samples, float* const* rows, int at) noexcept
{
    // Pairs, then quads within each half, then the halves across.
    const __m256 t0 = _mm256_unpacklo_ps (samples[0].v, samples[1].v);
    const __m256 t1 = _mm256_unpackhi_ps (samples[0].v, samples[1].v);
    const __m256 t2 = _mm256_unpacklo_ps (samples[2].v, samples[3].v);
    const __m256 t3 = _mm256_unpackhi_ps (samples[2].v, samples[3].v);
    const __m256 t4 = _mm256_unpacklo_ps (samples[4].v, samples[5].v);
    const __m256 t5 = _mm256_unpackhi_ps (samples[4].v, samples[5].v);
    const __m256 t6 = _mm256_unpacklo_ps (samples[6].v, samples[7].v);
    const __m256 t7 = _mm256_unpackhi_ps (samples[6].v, samples[7].v);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    _mm256_storeu_ps (rows[0] + at, _mm256_permute2f128_ps (u0, u4, 0x20));
    _mm256_storeu_ps (rows[1] + at, _mm256_permute2f128_ps (u1, u5, 0x20));
    _mm256_storeu_ps (rows[2] + at, _mm256_permute2f128_ps (u2, u6, 0x20));
    _mm256_storeu_ps (rows[3] + at, _mm256_permute2f128_ps (u3, u7, 0x20));
    _mm256_storeu_ps (rows[4] + at, _mm256_permute2f128_ps (u0, u4, 0x31));
    _mm256_storeu_ps (rows[5] + at, _mm256_permute2f128_ps (u1, u5, 0x31));
    _mm256_storeu_ps (rows[6] + at, _mm256_permute2f128_ps (u2, u6, 0x31));
    _mm256_storeu_ps (rows[7] + at, _mm256_permute2f128_ps (u3, u7, 0x31));
}

// Each lane's sample from its own ring of floats at its own index: gathered by address, four at a time.
inline FloatLanes fromRings (float* const* rings, IntLanes index) noexcept
{
    const __m256i low = _mm256_cvtepi32_epi64 (_mm256_castsi256_si128 (index.v));
    const __m256i high = _mm256_cvtepi32_epi64 (_mm256_extracti128_si256 (index.v, 1));
    const __m256i baseLow = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (rings));
    const __m256i baseHigh = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (rings + 4));
    const __m256i addressLow = _mm256_add_epi64 (baseLow, _mm256_slli_epi64 (low, 2));
    const __m256i addressHigh = _mm256_add_epi64 (baseHigh, _mm256_slli_epi64 (high, 2));
    const __m128 fromLow = _mm256_i64gather_ps (static_cast<const float*> (nullptr), addressLow, 1);
    const __m128 fromHigh = _mm256_i64gather_ps (static_cast<const float*> (nullptr), addressHigh, 1);
    return _mm256_set_m128 (fromHigh, fromLow);
}

// Four voices' places in double, for what one voice computes in double (voice/EightLaneReading.h): each lane the
// same bits as the double form, as the float lanes keep to the float one.

// One condition per double lane: all bits set where it holds.
struct DoubleMask
{
    __m256d bits;
};

// Four 32-bit integers beside four doubles: indices.
struct HalfIntLanes
{
    __m128i v;
};

struct DoubleLanes
{
    using Mask = DoubleMask;
    using Ints = HalfIntLanes;
    static constexpr int count = 4;

    __m256d v;

    DoubleLanes() noexcept = default;
    DoubleLanes (__m256d value) noexcept
        : v (value)
    {
    }
    DoubleLanes (double value) noexcept // the same value in every lane
        : v (_mm256_set1_pd (value))
    {
    }

    static DoubleLanes load (const double* values) noexcept { return _mm256_loadu_pd (values); }
    void store (double* values) const noexcept { _mm256_storeu_pd (values, v); }
};

inline DoubleLanes operator+ (DoubleLanes a, DoubleLanes b) noexcept
{
    return _mm256_add_pd (a.v, b.v);
}
inline DoubleLanes operator- (DoubleLanes a, DoubleLanes b) noexcept
{
    return _mm256_sub_pd (a.v, b.v);
}
inline DoubleLanes& operator+= (DoubleLanes& a, DoubleLanes b) noexcept
{
    return a = a + b;
}
inline DoubleMask operator<(DoubleLanes a, DoubleLanes b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) };
}
inline DoubleMask operator>= (DoubleLanes a, DoubleLanes b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) };
}
inline DoubleMask operator& (DoubleMask a, DoubleMask b) noexcept
{
    return { _mm256_and_pd (a.bits, b.bits) };
}
inline DoubleLanes select (DoubleMask condition, DoubleLanes whenTrue, DoubleLanes whenFalse) noexcept
{
    return _mm256_blendv_pd (whenFalse.v, whenTrue.v, condition.bits);
}
inline HalfIntLanes truncated (DoubleLanes a) noexcept // towards zero, as a cast to int32_t
{
    return { _mm256_cvttpd_epi32 (a.v) };
}
inline DoubleLanes toDouble (HalfIntLanes a) noexcept
{
    return _mm256_cvtepi32_pd (a.v);
}
inline HalfFloatLanes toFloat (DoubleLanes a) noexcept // each rounded once, as a cast to float
{
    return _mm256_cvtpd_ps (a.v);
}

// The condition of each double lane for its float beside it: all bits set converts to all bits set (a NaN whose
// payload keeps its top bits), no bits to none.
inline __m128 floatBits (DoubleMask m) noexcept
{
    return _mm256_cvtpd_ps (m.bits);
}

inline HalfFloatLanes operator+ (HalfFloatLanes a, HalfFloatLanes b) noexcept
{
    return _mm_add_ps (a.v, b.v);
}
inline HalfFloatLanes operator- (HalfFloatLanes a, HalfFloatLanes b) noexcept
{
    return _mm_sub_ps (a.v, b.v);
}
inline HalfFloatLanes operator* (HalfFloatLanes a, HalfFloatLanes b) noexcept
{
    return _mm_mul_ps (a.v, b.v);
}
// x where the condition holds, +0 elsewhere.
inline HalfFloatLanes onlyWhere (DoubleMask condition, HalfFloatLanes x) noexcept
{
    return _mm_and_ps (floatBits (condition), x.v);
}

// Four rows of floats, one for each double lane, by address.
struct FloatRows
{
    __m256i addresses;

    static FloatRows load (const float* const* rows) noexcept
    {
        return { _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (rows)) };
    }
};

// Each lane's float at its index in its own row and the one after it, gathered by address where the condition
// holds; 0 elsewhere, where nothing is read.
inline std::pair<HalfFloatLanes, HalfFloatLanes> neighboursAt (FloatRows rows, HalfIntLanes index,
                                                               DoubleMask where) noexcept
{
    const __m128 mask = floatBits (where);
    const __m256i here = _mm256_add_epi64 (rows.addresses, _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (index.v), 2));
    const __m256i next = _mm256_add_epi64 (here, _mm256_set1_epi64x (4));
    const auto* const base = static_cast<const float*> (nullptr);
    return { HalfFloatLanes (_mm256_mask_i64gather_ps (_mm_setzero_ps(), base, here, mask, 1)),
             HalfFloatLanes (_mm256_mask_i64gather_ps (_mm_setzero_ps(), base, next, mask, 1)) };
}
} // namespace borstenspiel::avx2
