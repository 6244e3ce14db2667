#pragma once

#include "voice/BandBank.h"
#include "voice/FourLanes.h"
#include "voice/LaneBlocks.h"
#include "voice/Lanes.h"
#include "voice/VoiceMaths.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Each operation of the voices' lane vocabulary run over arrays of plain values, so that a test can hold every
// lane to the float form without naming a vector register. Value v of an array goes into lane v % count of the
// group v / count; n is always a multiple of count.
//
// The eight AVX2 lanes are compiled only in tests/EightLaneOperations.cpp, which instantiates these two classes
// for avx2::FloatLanes and nothing else: their names carry avx2::, as the instruction-set check asks. The tests
// themselves are compiled for every processor, because GoogleTest registers them before main runs, and because
// its inline helpers (value printers, comparisons, the registry's strings) would be shared by the linker from
// whichever object defines them first: compiled for AVX2, they would stop a processor without it.
namespace borstenspiel
{
namespace avx2
{
struct FloatLanes; // complete only where the compiler may use AVX2
}

template<class V>
inline constexpr int laneCount = V::count;
template<>
inline constexpr int laneCount<float> = 1;
template<>
inline constexpr int laneCount<avx2::FloatLanes> = 8;

namespace laneOperations
{
// The operations, by what they take and give.
enum class Arithmetic
{
    plus,
    minus,
    times,
    over,
    plusAssigned,
    minusAssigned,
    timesAssigned
};
enum class Comparison
{
    less,
    lessOrEqual,
    greater,
    greaterOrEqual
};
enum class MaskLogic
{
    fromBits, // maskOfBits of the conditions alone
    both,
    either,
    differs,
    negated
};
enum class IntegerLogic
{
    exclusiveOr,
    bitAnd,
    plus
};
enum class Shift
{
    left,
    right
};
enum class Function
{
    negated,
    sinTwoPi,
    tanh,
    tanOfBand
};

// Values in and out of a sample type. Free functions rather than members, so that where the lane type is only
// declared nothing of it is made.
template<class V>
V load (const float* values) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return *values;
    else
        return V::load (values);
}
template<class V>
void store (V x, float* values) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        *values = x;
    else
        x.store (values);
}
template<class V>
MaskOf<V> maskOf (const bool* condition) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return *condition;
    else
    {
        unsigned bits = 0;
        for (int i = 0; i < V::count; ++i)
            bits |= condition[i] ? 1u << i : 0u;
        return V::maskOfBits (bits);
    }
}
template<class L>
void storeMask (typename L::Mask m, uint32_t* bits) noexcept
{
    float lanes[L::count];
    L (m.bits).store (lanes);
    std::memcpy (bits, lanes, sizeof (lanes));
}
template<class L>
typename L::Ints loadInts (const uint32_t* values) noexcept
{
    typename L::Ints x (0);
    for (int i = 0; i < L::count; ++i)
        x.setLane (i, values[i]);
    return x;
}
template<class L>
void storeInts (typename L::Ints x, uint32_t* values) noexcept
{
    int32_t lanes[L::count];
    x.store (lanes);
    std::memcpy (values, lanes, sizeof (lanes));
}
} // namespace laneOperations

// The vocabulary that has a float form in voice/Lanes.h, for float as for the lane types.
template<class V>
struct FloatFormOperations
{
    using SampleType = V;
    static constexpr int count = laneCount<V>;

    static void selects (const bool* condition, const float* whenTrue, const float* whenFalse, float* out,
                         int n) noexcept;
    static void smallers (const float* a, const float* b, float* out, int n) noexcept;
    static void largers (const float* a, const float* b, float* out, int n) noexcept;
    static void squareRoots (const float* x, float* out, int n) noexcept;
    static void magnitudes (const float* x, float* out, int n) noexcept;
    static void clamps (const float* v, const float* lo, const float* hi, float* out, int n) noexcept;
    // One answer for each group of count conditions.
    static void anyLanes (const bool* condition, bool* any, int n) noexcept;
};

// The operations of the lane types alone, and the voices' functions written once for float and lanes.
template<class L>
struct LaneOperations
{
    using SampleType = L;
    static constexpr int count = laneCount<L>;

    using Arithmetic = laneOperations::Arithmetic;
    using Comparison = laneOperations::Comparison;
    using MaskLogic = laneOperations::MaskLogic;
    using IntegerLogic = laneOperations::IntegerLogic;
    using Shift = laneOperations::Shift;
    using Function = laneOperations::Function;

    static void arithmetic (Arithmetic op, const float* a, const float* b, float* out, int n) noexcept;
    static void functions (Function f, const float* x, float* out, int n) noexcept;
    static void copySigns (const float* magnitudeOf, const float* signOf, float* out, int n) noexcept;
    static void onlyWheres (const bool* condition, const float* x, float* out, int n) noexcept;

    // Masks as the bits of their lanes: all set, or none.
    static void comparisons (Comparison op, const float* a, const float* b, uint32_t* mask, int n) noexcept;
    static void maskLogic (MaskLogic op, const bool* a, const bool* b, uint32_t* mask, int n) noexcept;
    // laneBits and lane (m, i) of maskOfBits (bits), for each bits below 2^count.
    static void readMasks (unsigned* laneBits, bool* lanes) noexcept;
    // The mask of the start conditions with lane i set to value by setLane.
    static void setMaskLane (const bool* start, int i, bool value, uint32_t* mask) noexcept;

    static void integerLogic (IntegerLogic op, const uint32_t* a, const uint32_t* b, uint32_t* out, int n) noexcept;
    static void shifts (Shift direction, const uint32_t* a, int bits, uint32_t* out, int n) noexcept;
    static void toFloats (const uint32_t* a, float* out, int n) noexcept;
    static void truncations (const float* x, uint32_t* out, int n) noexcept;

    // Generators seeded with count seeds; after draw d, values[d * count + i] and states[d * count + i] of lane i.
    static void xorshiftDraws (const uint32_t* seeds, int draws, float* values, uint32_t* states) noexcept;
    static void tremoloPhases (const float* start, const float* step, const float* k, float* out, int n) noexcept;
    static void tremoloGains (const float* start, const float* step, const float* depth, const float* k, float* out,
                              int n) noexcept;
    static void bandCoefficientsOf (const float* frequency, const float* damping, const float* sampleRate, float* a1,
                                    float* warped, int n) noexcept;
    // f of the values whose lanes are in the mask, the others as they were.
    static void lanesByLane (const float* x, const bool* which, float (*f) (float), float* out, int n) noexcept;

    // Values moved in and out of count lanes.
    static void broadcast (float x, float* out) noexcept;                    // FloatLanes (x), stored
    static void loadThenStore (const float* in, float* out) noexcept;        // load, then store
    static void lanesOfLoaded (const float* in, float* out) noexcept;        // load, then lane (i) of each
    static void setLanes (float fill, const float* in, float* out) noexcept; // setLane (i, in[i]) one after another
    static void columnOf (const float* const* rows, int k, float* out) noexcept;
    // count samples of count lanes (samples[k * count + i] is sample k in lane i) into count rows from at on.
    static void rowsOf (const float* samples, float* const* rows, int at) noexcept;
    static void ringReads (float* const* rings, const int32_t* index, float* out) noexcept;
    static void integerLanes (int32_t fill, const uint32_t* in, uint32_t* filled, uint32_t* stored,
                              uint32_t* read) noexcept;

private:
    static L load (const float* values) noexcept { return laneOperations::load<L> (values); }
    static void store (L x, float* values) noexcept { laneOperations::store (x, values); }
};

template<class V>
void FloatFormOperations<V>::selects (const bool* condition, const float* whenTrue, const float* whenFalse, float* out,
                                      int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (select (maskOf<V> (condition + at), load<V> (whenTrue + at), load<V> (whenFalse + at)), out + at);
}

template<class V>
void FloatFormOperations<V>::smallers (const float* a, const float* b, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (smaller (load<V> (a + at), load<V> (b + at)), out + at);
}

template<class V>
void FloatFormOperations<V>::largers (const float* a, const float* b, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (larger (load<V> (a + at), load<V> (b + at)), out + at);
}

template<class V>
void FloatFormOperations<V>::squareRoots (const float* x, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (squareRoot (load<V> (x + at)), out + at);
}

template<class V>
void FloatFormOperations<V>::magnitudes (const float* x, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (magnitude (load<V> (x + at)), out + at);
}

template<class V>
void FloatFormOperations<V>::clamps (const float* v, const float* lo, const float* hi, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (clampedTo (load<V> (v + at), load<V> (lo + at), load<V> (hi + at)), out + at);
}

template<class V>
void FloatFormOperations<V>::anyLanes (const bool* condition, bool* any, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        any[at / count] = anyLane (laneOperations::maskOf<V> (condition + at));
}

template<class L>
void LaneOperations<L>::arithmetic (Arithmetic op, const float* a, const float* b, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        L x = load (a + at);
        const L y = load (b + at);
        switch (op)
        {
            case Arithmetic::plus:
                x = x + y;
                break;
            case Arithmetic::minus:
                x = x - y;
                break;
            case Arithmetic::times:
                x = x * y;
                break;
            case Arithmetic::over:
                x = x / y;
                break;
            case Arithmetic::plusAssigned:
                x += y;
                break;
            case Arithmetic::minusAssigned:
                x -= y;
                break;
            case Arithmetic::timesAssigned:
                x *= y;
                break;
        }
        store (x, out + at);
    }
}

template<class L>
void LaneOperations<L>::functions (Function f, const float* x, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        const L v = load (x + at);
        switch (f)
        {
            case Function::negated:
                store (-v, out + at);
                break;
            case Function::sinTwoPi:
                store (VoiceMaths::sinTwoPiOfLanes (v), out + at);
                break;
            case Function::tanh:
                store (VoiceMaths::tanh (v), out + at);
                break;
            case Function::tanOfBand:
                store (VoiceMaths::tanOfBand (v), out + at);
                break;
        }
    }
}

template<class L>
void LaneOperations<L>::copySigns (const float* magnitudeOf, const float* signOf, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (copySign (load (magnitudeOf + at), load (signOf + at)), out + at);
}

template<class L>
void LaneOperations<L>::onlyWheres (const bool* condition, const float* x, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (onlyWhere (laneOperations::maskOf<L> (condition + at), load (x + at)), out + at);
}

template<class L>
void LaneOperations<L>::comparisons (Comparison op, const float* a, const float* b, uint32_t* mask, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        const L x = load (a + at), y = load (b + at);
        switch (op)
        {
            case Comparison::less:
                laneOperations::storeMask<L> (x < y, mask + at);
                break;
            case Comparison::lessOrEqual:
                laneOperations::storeMask<L> (x <= y, mask + at);
                break;
            case Comparison::greater:
                laneOperations::storeMask<L> (x > y, mask + at);
                break;
            case Comparison::greaterOrEqual:
                laneOperations::storeMask<L> (x >= y, mask + at);
                break;
        }
    }
}

template<class L>
void LaneOperations<L>::maskLogic (MaskLogic op, const bool* a, const bool* b, uint32_t* mask, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        const auto x = laneOperations::maskOf<L> (a + at), y = laneOperations::maskOf<L> (b + at);
        switch (op)
        {
            case MaskLogic::fromBits:
                laneOperations::storeMask<L> (x, mask + at);
                break;
            case MaskLogic::both:
                laneOperations::storeMask<L> (x & y, mask + at);
                break;
            case MaskLogic::either:
                laneOperations::storeMask<L> (x | y, mask + at);
                break;
            case MaskLogic::differs:
                laneOperations::storeMask<L> (x != y, mask + at);
                break;
            case MaskLogic::negated:
                laneOperations::storeMask<L> (! x, mask + at);
                break;
        }
    }
}

template<class L>
void LaneOperations<L>::readMasks (unsigned* bitsOfLanes, bool* lanes) noexcept
{
    for (unsigned bits = 0; bits < 1u << count; ++bits)
    {
        const auto m = L::maskOfBits (bits);
        bitsOfLanes[bits] = laneBits (m);
        for (int i = 0; i < count; ++i)
            lanes[(int) bits * count + i] = lane (m, i);
    }
}

template<class L>
void LaneOperations<L>::setMaskLane (const bool* start, int i, bool value, uint32_t* mask) noexcept
{
    auto m = laneOperations::maskOf<L> (start);
    setLane (m, i, value);
    laneOperations::storeMask<L> (m, mask);
}

template<class L>
void LaneOperations<L>::integerLogic (IntegerLogic op, const uint32_t* a, const uint32_t* b, uint32_t* out,
                                      int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        const auto x = laneOperations::loadInts<L> (a + at), y = laneOperations::loadInts<L> (b + at);
        switch (op)
        {
            case IntegerLogic::exclusiveOr:
                laneOperations::storeInts<L> (x ^ y, out + at);
                break;
            case IntegerLogic::bitAnd:
                laneOperations::storeInts<L> (x & y, out + at);
                break;
            case IntegerLogic::plus:
                laneOperations::storeInts<L> (x + y, out + at);
                break;
        }
    }
}

template<class L>
void LaneOperations<L>::shifts (Shift direction, const uint32_t* a, int bits, uint32_t* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        const auto x = laneOperations::loadInts<L> (a + at);
        laneOperations::storeInts<L> (direction == Shift::left ? shiftedLeft (x, bits) : shiftedRight (x, bits),
                                      out + at);
    }
}

template<class L>
void LaneOperations<L>::toFloats (const uint32_t* a, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (toFloat (laneOperations::loadInts<L> (a + at)), out + at);
}

template<class L>
void LaneOperations<L>::truncations (const float* x, uint32_t* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        laneOperations::storeInts<L> (truncated (load (x + at)), out + at);
}

template<class L>
void LaneOperations<L>::xorshiftDraws (const uint32_t* seeds, int draws, float* values, uint32_t* states) noexcept
{
    XorshiftLanes<L> random { typename L::Ints (0) };
    for (int i = 0; i < count; ++i)
        random.setLane (i, seeds[i]);
    for (int d = 0; d < draws; ++d)
    {
        store (random.next(), values + d * count);
        for (int i = 0; i < count; ++i)
            states[d * count + i] = random.lane (i);
    }
}

template<class L>
void LaneOperations<L>::tremoloPhases (const float* start, const float* step, const float* k, float* out,
                                       int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (VoiceMaths::tremoloPhaseAfterOfLanes (load (start + at), load (step + at), load (k + at)), out + at);
}

template<class L>
void LaneOperations<L>::tremoloGains (const float* start, const float* step, const float* depth, const float* k,
                                      float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (VoiceMaths::tremoloGainOfLanes (load (start + at), load (step + at), load (depth + at), load (k + at)),
               out + at);
}

template<class L>
void LaneOperations<L>::bandCoefficientsOf (const float* frequency, const float* damping, const float* sampleRate,
                                            float* a1, float* warped, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        L a, g;
        bandCoefficients (load (frequency + at), load (damping + at), load (sampleRate + at), a, g);
        store (a, a1 + at);
        store (g, warped + at);
    }
}

template<class L>
void LaneOperations<L>::lanesByLane (const float* x, const bool* which, float (*f) (float), float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (laneByLane (load (x + at), laneOperations::maskOf<L> (which + at), f), out + at);
}

template<class L>
void LaneOperations<L>::broadcast (float x, float* out) noexcept
{
    store (L (x), out);
}

template<class L>
void LaneOperations<L>::loadThenStore (const float* in, float* out) noexcept
{
    store (load (in), out);
}

template<class L>
void LaneOperations<L>::lanesOfLoaded (const float* in, float* out) noexcept
{
    const L x = load (in);
    for (int i = 0; i < count; ++i)
        out[i] = x.lane (i);
}

template<class L>
void LaneOperations<L>::setLanes (float fill, const float* in, float* out) noexcept
{
    L x (fill);
    for (int i = 0; i < count; ++i)
        x.setLane (i, in[i]);
    store (x, out);
}

template<class L>
void LaneOperations<L>::columnOf (const float* const* rows, int k, float* out) noexcept
{
    store (L::column (rows, k), out);
}

template<class L>
void LaneOperations<L>::rowsOf (const float* samples, float* const* rows, int at) noexcept
{
    L lanes[(size_t) count];
    for (int k = 0; k < count; ++k)
        lanes[k] = load (samples + k * count);
    storeRows (lanes, rows, at);
}

template<class L>
void LaneOperations<L>::ringReads (float* const* rings, const int32_t* index, float* out) noexcept
{
    typename L::Ints at (0);
    for (int i = 0; i < count; ++i)
        at.setLane (i, (uint32_t) index[i]);
    store (fromRings (rings, at), out);
}

template<class L>
void LaneOperations<L>::integerLanes (int32_t fill, const uint32_t* in, uint32_t* filled, uint32_t* stored,
                                      uint32_t* read) noexcept
{
    typename L::Ints x (fill);
    laneOperations::storeInts<L> (x, filled);
    for (int i = 0; i < count; ++i)
        x.setLane (i, in[i]);
    laneOperations::storeInts<L> (x, stored);
    for (int i = 0; i < count; ++i)
        read[i] = x.lane (i);
}

// Made once, in tests/EightLaneOperations.cpp.
extern template struct FloatFormOperations<avx2::FloatLanes>;
extern template struct LaneOperations<avx2::FloatLanes>;
} // namespace borstenspiel
