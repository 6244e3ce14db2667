#pragma once

#include "voice/BandBank.h"
#include "voice/FourLanes.h"
#include "voice/LaneBlocks.h"
#include "voice/Lanes.h"
#include "voice/RecordedPig.h"
#include "voice/VoiceMaths.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Each operation of the voices' lane vocabulary run over arrays of plain values, so that a test can hold every
// lane to the float form without naming a vector register. Value v of an array goes into lane v % count of the
// group v / count; n is always a multiple of count. The recording's reader has the same for its places in
// double (PlaceOperations), held to the double form one voice reads by.
//
// The eight AVX2 lanes are compiled only in tests/EightLaneOperations.cpp, which instantiates these classes for
// avx2::FloatLanes and avx2::DoubleLanes and nothing else: their names carry avx2::, as the instruction-set check
// asks. The tests themselves are compiled for every processor, because GoogleTest registers them before main runs,
// and because its inline helpers (value printers, comparisons, the registry's strings) would be shared by the
// linker from whichever object defines them first: compiled for AVX2, they would stop a processor without it.
namespace borstenspiel
{
namespace avx2
{
// Complete only where the compiler may use AVX2.
struct FloatLanes;
struct DoubleLanes;
struct FloatRows;
} // namespace avx2

template<class V>
inline constexpr int laneCount = V::count;
template<>
inline constexpr int laneCount<float> = 1;
template<>
inline constexpr int laneCount<avx2::FloatLanes> = 8;
template<>
inline constexpr int laneCount<double> = 1;
template<>
inline constexpr int laneCount<avx2::DoubleLanes> = 4;

// What a type of places reads its samples from: one recording by its address for one voice, each lane's own by
// address for the double lanes, whose samples go into the eight float lanes half by half.
template<class P>
struct SamplesOf;
template<>
struct SamplesOf<double>
{
    using Source = const float*;
};
template<>
struct SamplesOf<avx2::DoubleLanes>
{
    using Source = avx2::FloatRows;
    using Lanes = avx2::FloatLanes;
};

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
    greaterOrEqual,
    notEqual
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
// The places' operations and those of the samples beside them.
enum class PlaceArithmetic
{
    plus,
    minus,
    plusAssigned
};
enum class PlaceComparison
{
    less,
    greaterOrEqual
};
enum class SampleArithmetic
{
    plus,
    minus,
    times
};

// Values in and out of a sample type or a type of places: one value (float, double) or lanes of them. Free
// functions rather than members, so that where the lane type is only declared nothing of it is made.
template<class V, class Scalar>
V load (const Scalar* values) noexcept
{
    if constexpr (std::is_same_v<V, Scalar>)
        return *values;
    else
        return V::load (values);
}
template<class V, class Scalar>
void store (V x, Scalar* values) noexcept
{
    if constexpr (std::is_same_v<V, Scalar>)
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

// Places' conditions, indices and samples in and out of a type of places: bool, int32_t and float
// for one voice, the double lanes' own types otherwise.
template<class P>
using SampleOf = decltype (toFloat (std::declval<P>()));
template<class P>
using IndexOf = decltype (truncated (std::declval<P>()));

template<class P>
auto placeMaskOf (const bool* condition) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        return *condition;
    else
    {
        double bits[P::count];
        for (int i = 0; i < P::count; ++i)
        {
            const uint64_t lane = condition[i] ? ~uint64_t { 0 } : 0;
            std::memcpy (bits + i, &lane, sizeof (lane));
        }
        return typename P::Mask { P::load (bits).v };
    }
}
// A mask as the bits of its lanes: all set, or none.
template<class P, class Mask>
void storePlaceMask (Mask m, uint64_t* bits) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        *bits = m ? ~uint64_t { 0 } : 0;
    else
    {
        double lanes[P::count];
        P (m.bits).store (lanes);
        std::memcpy (bits, lanes, sizeof (lanes));
    }
}
template<class P>
IndexOf<P> loadIndices (const int32_t* values) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        return *values;
    else
        return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (values)) };
}
template<class P>
void storeIndices (IndexOf<P> x, int32_t* values) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        *values = x;
    else
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (values), x.v);
}
// The double lanes' samples straight from their register, not by way of the eight float lanes, so that a fault
// in ofLowHalf or setHighHalf is named by their own test.
template<class P>
SampleOf<P> loadSamples (const float* values) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        return *values;
    else
        return SampleOf<P> (_mm_loadu_ps (values));
}
template<class P>
void storeSamples (SampleOf<P> x, float* values) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        *values = x;
    else
        _mm_storeu_ps (values, x.v);
}
// Where each lane reads its samples: rows[i] for lane i.
template<class P>
typename SamplesOf<P>::Source sourceOf (const float* const* rows) noexcept
{
    if constexpr (std::is_same_v<P, double>)
        return *rows;
    else
        return SamplesOf<P>::Source::load (rows);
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
    // One bandStep of each band: its output, and s1 and s2 stepped in place.
    static void bandSteps (const float* x, const float* a1, const float* g, const float* weight, float* s1, float* s2,
                           float* out, int n) noexcept;
    // The sums of rows of a bank's eight weighted band outputs (bands[r * 8 + b] is band b of row r): by a row
    // with one voice in each lane (BandRow<L, 8, 1>, row at + i in lane i), and by one voice's row, count bands to
    // a value (BandRow<L, 8, count>: the single voice's own in four lanes, the same fold in one register in eight).
    static void bandRowSums (const float* bands, float* ofLanes, float* ofOneVoice, int rows) noexcept;

    // Values moved in and out of count lanes.
    static void broadcast (float x, float* out) noexcept;                    // FloatLanes (x), stored
    static void loadThenStore (const float* in, float* out) noexcept;        // load, then store
    static void loadAlignedThenStore (const float* in, float* out) noexcept; // in aligned to the lanes' width
    static void lanesOfLoaded (const float* in, float* out) noexcept;        // load, then lane (i) of each
    static void setLanes (float fill, const float* in, float* out) noexcept; // setLane (i, in[i]) one after another
    static void columnOf (const float* const* rows, int k, float* out) noexcept;
    // count samples of count lanes (samples[k * count + i] is sample k in lane i) into count rows from at on.
    static void rowsOf (const float* samples, float* const* rows, int at) noexcept;
    static void ringReads (float* const* rings, const int32_t* index, float* out) noexcept;
    static void integerLanes (int32_t fill, const uint32_t* in, uint32_t* filled, uint32_t* stored,
                              uint32_t* read) noexcept;
    // movedDown<k> of each group, for k from 1 to count - 1.
    static void movedDowns (int k, const float* x, float* out, int n) noexcept;

private:
    static L load (const float* values) noexcept { return laneOperations::load<L> (values); }
    static void store (L x, float* values) noexcept { laneOperations::store (x, values); }
    template<int k = 1>
    static L movedDownBy (L x, int by) noexcept
    {
        if constexpr (k < count)
            return by == k ? x.template movedDown<k>() : movedDownBy<k + 1> (x, by);
        else
            return x; // never asked for: k runs below count
    }
};

// The recording reader's vocabulary for its places in double (voice/RecordedPig.h), for one voice's double and
// the double lanes: the places, their masks, the indices and samples beside them.
template<class P>
struct PlaceOperations
{
    using SampleType = P;
    static constexpr int count = laneCount<P>;

    using PlaceArithmetic = laneOperations::PlaceArithmetic;
    using PlaceComparison = laneOperations::PlaceComparison;
    using SampleArithmetic = laneOperations::SampleArithmetic;

    static void arithmetic (PlaceArithmetic op, const double* a, const double* b, double* out, int n) noexcept;
    static void comparisons (PlaceComparison op, const double* a, const double* b, uint64_t* mask, int n) noexcept;
    static void bothOf (const bool* a, const bool* b, uint64_t* mask, int n) noexcept; // operator& of masks
    static void selects (const bool* condition, const double* whenTrue, const double* whenFalse, double* out,
                         int n) noexcept;
    static void truncations (const double* x, int32_t* out, int n) noexcept;
    static void toDoubles (const int32_t* a, double* out, int n) noexcept;
    static void toFloats (const double* x, float* out, int n) noexcept;
    static void sampleArithmetic (SampleArithmetic op, const float* a, const float* b, float* out, int n) noexcept;
    static void onlyWheres (const bool* condition, const float* x, float* out, int n) noexcept;
    // neighboursAt of each lane's row (rows[v]) at its index where its condition holds.
    static void neighbours (const float* const* rows, const int32_t* index, const bool* where, float* here,
                            float* after, int n) noexcept;
    // RecordingReader::at and next of each value's own reader (its fields and recording at v) at its place.
    static void readings (const double* step, const double* end, const double* restart, const double* last,
                          const float* const* data, const double* position, float* at, double* next, int n) noexcept;

    // The double lanes alone.
    static void broadcast (double x, double* out) noexcept;             // DoubleLanes (x), stored
    static void loadThenStore (const double* in, double* out) noexcept; // load, then store
    // Four samples into the eight float lanes' low half and four into their high half, as the lanes' reading puts
    // them (ofLowHalf, then setHighHalf), and the high half alone set in lanes loaded from start.
    static void halves (const float* low, const float* high, const float* start, float* joined,
                        float* highSet) noexcept;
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
            case Comparison::notEqual:
                laneOperations::storeMask<L> (x != y, mask + at);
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
void LaneOperations<L>::bandSteps (const float* x, const float* a1, const float* g, const float* weight, float* s1,
                                   float* s2, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
    {
        L first = load (s1 + at), second = load (s2 + at);
        store (bandStep (load (x + at), first, second, load (a1 + at), load (g + at), load (weight + at)), out + at);
        store (first, s1 + at);
        store (second, s2 + at);
    }
}

template<class L>
void LaneOperations<L>::bandRowSums (const float* bands, float* ofLanes, float* ofOneVoice, int rows) noexcept
{
    constexpr int width = SixBandBank::lanes;
    for (int at = 0; at < rows; at += count)
    {
        BandRow<L, width, 1> row;
        for (int b = 0; b < width; ++b)
        {
            float lanes[(size_t) count];
            for (int i = 0; i < count; ++i)
                lanes[i] = bands[(at + i) * width + b];
            row.value[b] = load (lanes);
        }
        store (row.sum(), ofLanes + at);
    }
    for (int r = 0; r < rows; ++r)
    {
        BandRow<L, width, count> row;
        for (int j = 0; j < row.values; ++j)
            row.value[j] = load (bands + r * width + j * count);
        ofOneVoice[r] = row.sum();
    }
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
void LaneOperations<L>::loadAlignedThenStore (const float* in, float* out) noexcept
{
    store (L::loadAligned (in), out);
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

template<class L>
void LaneOperations<L>::movedDowns (int k, const float* x, float* out, int n) noexcept
{
    for (int at = 0; at < n; at += count)
        store (movedDownBy (load (x + at), k), out + at);
}

template<class P>
void PlaceOperations<P>::arithmetic (PlaceArithmetic op, const double* a, const double* b, double* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
    {
        P x = load<P> (a + at);
        const P y = load<P> (b + at);
        switch (op)
        {
            case PlaceArithmetic::plus:
                x = x + y;
                break;
            case PlaceArithmetic::minus:
                x = x - y;
                break;
            case PlaceArithmetic::plusAssigned:
                x += y;
                break;
        }
        store (x, out + at);
    }
}

template<class P>
void PlaceOperations<P>::comparisons (PlaceComparison op, const double* a, const double* b, uint64_t* mask,
                                      int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
    {
        const P x = load<P> (a + at), y = load<P> (b + at);
        switch (op)
        {
            case PlaceComparison::less:
                storePlaceMask<P> (x < y, mask + at);
                break;
            case PlaceComparison::greaterOrEqual:
                storePlaceMask<P> (x >= y, mask + at);
                break;
        }
    }
}

template<class P>
void PlaceOperations<P>::bothOf (const bool* a, const bool* b, uint64_t* mask, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        storePlaceMask<P> (placeMaskOf<P> (a + at) & placeMaskOf<P> (b + at), mask + at);
}

template<class P>
void PlaceOperations<P>::selects (const bool* condition, const double* whenTrue, const double* whenFalse, double* out,
                                  int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (select (placeMaskOf<P> (condition + at), load<P> (whenTrue + at), load<P> (whenFalse + at)), out + at);
}

template<class P>
void PlaceOperations<P>::truncations (const double* x, int32_t* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        storeIndices<P> (truncated (load<P> (x + at)), out + at);
}

template<class P>
void PlaceOperations<P>::toDoubles (const int32_t* a, double* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        store (toDouble (loadIndices<P> (a + at)), out + at);
}

template<class P>
void PlaceOperations<P>::toFloats (const double* x, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        storeSamples<P> (toFloat (load<P> (x + at)), out + at);
}

template<class P>
void PlaceOperations<P>::sampleArithmetic (SampleArithmetic op, const float* a, const float* b, float* out,
                                           int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
    {
        const auto x = loadSamples<P> (a + at), y = loadSamples<P> (b + at);
        switch (op)
        {
            case SampleArithmetic::plus:
                storeSamples<P> (x + y, out + at);
                break;
            case SampleArithmetic::minus:
                storeSamples<P> (x - y, out + at);
                break;
            case SampleArithmetic::times:
                storeSamples<P> (x * y, out + at);
                break;
        }
    }
}

template<class P>
void PlaceOperations<P>::onlyWheres (const bool* condition, const float* x, float* out, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
        storeSamples<P> (onlyWhere (placeMaskOf<P> (condition + at), loadSamples<P> (x + at)), out + at);
}

template<class P>
void PlaceOperations<P>::neighbours (const float* const* rows, const int32_t* index, const bool* where, float* here,
                                     float* after, int n) noexcept
{
    using namespace laneOperations;
    for (int at = 0; at < n; at += count)
    {
        const auto [a, b] =
            neighboursAt (sourceOf<P> (rows + at), loadIndices<P> (index + at), placeMaskOf<P> (where + at));
        storeSamples<P> (a, here + at);
        storeSamples<P> (b, after + at);
    }
}

template<class P>
void PlaceOperations<P>::readings (const double* step, const double* end, const double* restart, const double* last,
                                   const float* const* data, const double* position, float* at, double* next,
                                   int n) noexcept
{
    using namespace laneOperations;
    for (int v = 0; v < n; v += count)
    {
        const RecordingReader<P, typename SamplesOf<P>::Source> reader { load<P> (step + v), load<P> (end + v),
                                                                         load<P> (restart + v), load<P> (last + v),
                                                                         sourceOf<P> (data + v) };
        const P p = load<P> (position + v);
        storeSamples<P> (reader.at (p), at + v);
        store (reader.next (p), next + v);
    }
}

template<class P>
void PlaceOperations<P>::broadcast (double x, double* out) noexcept
{
    laneOperations::store (P (x), out);
}

template<class P>
void PlaceOperations<P>::loadThenStore (const double* in, double* out) noexcept
{
    laneOperations::store (laneOperations::load<P> (in), out);
}

template<class P>
void PlaceOperations<P>::halves (const float* low, const float* high, const float* start, float* joined,
                                 float* highSet) noexcept
{
    using L = typename SamplesOf<P>::Lanes;
    L x = L::ofLowHalf (laneOperations::loadSamples<P> (low));
    x.setHighHalf (laneOperations::loadSamples<P> (high));
    x.store (joined);
    L y = L::load (start);
    y.setHighHalf (laneOperations::loadSamples<P> (high));
    y.store (highSet);
}

// Made once, in tests/EightLaneOperations.cpp.
extern template struct FloatFormOperations<avx2::FloatLanes>;
extern template struct LaneOperations<avx2::FloatLanes>;
extern template struct PlaceOperations<avx2::DoubleLanes>;
} // namespace borstenspiel
