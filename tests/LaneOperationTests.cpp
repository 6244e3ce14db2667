// Every operation of the lane vocabulary the voices are written in, lane by lane against the float form, bit for
// bit: NaN payloads, the sign of zero and denormals count. Each operation has a test of its own, and a fault
// names the operation, its inputs and the lane; tests/LanesTests.cpp holds the voices built from them. The
// recording's reader, whose places are doubles, is held the same way to the double form one voice reads by.
//
// The eight AVX2 lanes are worked out in tests/EightLaneOperations.cpp, the one test file compiled for AVX2
// (tests/support/LaneOperations.h says why the tests themselves are not), and are skipped on a processor without
// AVX2, as the instrument never runs them there.

#include "support/LaneOperations.h"
#include "voice/LaneRenderer.h"
#include "voice/VoiceBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>
#include <xmmintrin.h>

using namespace borstenspiel;
using namespace borstenspiel::laneOperations;

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float floatOf (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

uint64_t bitsOf (double x)
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

double doubleOf (uint64_t bits)
{
    double x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

// A value the compiler cannot see through: no operation on it is worked out while compiling, where the
// compiler's own arithmetic need not treat a NaN's payload as the processor does.
template<class T>
T unseen (T x)
{
    volatile T kept = x;
    return kept;
}

std::string shown (float x)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.9g [%08x]", (double) x, bitsOf (x));
    return text;
}

std::string shown (uint32_t x)
{
    char text[24];
    std::snprintf (text, sizeof (text), "%08x", x);
    return text;
}

std::string shown (bool x)
{
    return x ? "true" : "false";
}

std::string shown (double x)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.17g [%016llx]", x, (unsigned long long) bitsOf (x));
    return text;
}

std::string shown (uint64_t x)
{
    char text[24];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) x);
    return text;
}

std::string shown (int32_t x)
{
    return std::to_string (x);
}

template<class T, class... More>
std::string shown (T first, More... more)
{
    return (shown (first) + ... + (", " + shown (more)));
}

// The awkward values each operation meets, by their bits.
const uint32_t awkwardBits[] = {
    0x00000000, 0x80000000,                                                 // +0, -0
    0x3f800000, 0xbf800000, 0x3f000000, 0xc0200000, 0x40490fdb,             // 1, -1, 0.5, -2.5, pi
    0x3e800000, 0x3f400000, 0x3f7fffff, 0x3f800001,                         // 0.25, 0.75, either side of 1
    0x00000001, 0x80000001, 0x00400000, 0x007fffff, 0x807fffff,             // denormals: least, middle, largest
    0x00800000, 0x80800000,                                                 // the least normal floats
    0x1f800000, 0x0da24260, 0x3c23d70a,                                     // tiny: 2^-64, 1e-30, 0.01
    0x447a0000, 0x46bb8000, 0x4b000000, 0x4b800001, 0x4f000000, 0xcf000000, // 1000, 24000, 2^23, 2^24 + 2, ±2^31
    0x5f800000, 0x7149f2ca, 0x7f7fffff, 0xff7fffff,                         // huge: 2^64, 1e30, the largest
    0x7f800000, 0xff800000,                                                 // ±infinity
    0x7fc00000, 0xffc00000, 0x7fc12345, 0xffe54321, 0x7f812345, // NaNs: quiet, the processor's, payloads, signalling
};

std::vector<float> awkwardValues()
{
    std::vector<float> values;
    for (const uint32_t bits : awkwardBits)
        values.push_back (floatOf (bits));
    return values;
}

// The awkward values and every step-th bit pattern of all floats: each exponent, sign and class.
std::vector<float> awkwardAndSpread (uint32_t step)
{
    auto values = awkwardValues();
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += step)
        values.push_back (floatOf ((uint32_t) bits));
    return values;
}

// The same order every run, whatever the library: neighbouring lanes get unrelated cases.
template<class T>
std::vector<T> shuffled (std::vector<T> cases)
{
    uint32_t state = 0x2545f491u;
    for (size_t i = cases.size(); i > 1; --i)
    {
        state = state * 1664525u + 1013904223u;
        std::swap (cases[i - 1], cases[(size_t) ((uint64_t) state * i >> 32)]);
    }
    return cases;
}

// Cases laid out for count lanes: repeated from the first up to a whole number of groups. Values are unseen here,
// the members of cases where they are taken out.
template<class T>
std::vector<T> forLanes (const std::vector<T>& cases, int count)
{
    std::vector<T> laid;
    const size_t n = (cases.size() + (size_t) count - 1) / (size_t) count * (size_t) count;
    for (size_t v = 0; v < n; ++v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            laid.push_back (unseen (cases[v % cases.size()]));
        else
            laid.push_back (cases[v % cases.size()]);
    }
    return laid;
}

// Every pair of the values, ordered so that neighbouring lanes differ in both operands.
template<class T>
struct Pairs
{
    std::vector<T> a, b;
};

template<class T>
Pairs<T> everyPair (const std::vector<T>& values, int count)
{
    std::vector<T> first, second;
    const size_t n = values.size();
    for (size_t q = 0; q < n * n; ++q)
    {
        first.push_back (values[q % n]);
        second.push_back (values[(q % n + q / n) % n]);
    }
    return { forLanes (first, count), forLanes (second, count) };
}

// Conditions that differ from lane to lane and from group to group.
std::unique_ptr<bool[]> conditions (size_t n, uint32_t seed)
{
    std::unique_ptr<bool[]> c (new bool[n]);
    uint32_t state = seed;
    for (size_t v = 0; v < n; ++v)
    {
        state = state * 1664525u + 1013904223u;
        c[v] = unseen ((state >> 16 & 1u) != 0);
    }
    return c;
}

uint32_t maskBits (bool condition)
{
    return condition ? 0xffffffffu : 0u;
}

// The lanes in which one operation differs from what it is held to (the float form, unless named): how many of
// how many, and the first in full.
class Differences
{
public:
    Differences (std::string operationName, int lanes, std::string heldTo = "the float form")
        : operation (std::move (operationName))
        , reference (std::move (heldTo))
        , count (lanes)
    {
    }

    // Value v of the arrays, in lane v % count; inputs, when asked, says what went in.
    template<class T, class Inputs>
    void compare (size_t v, T got, T expected, const Inputs& inputs)
    {
        ++compared;
        if (same (got, expected))
            return;
        if (differing++ == 0)
            first = operation + " (" + inputs() + ") in lane " + std::to_string (v % (size_t) count) + " gives " +
                    shown (got) + ", " + reference + " " + shown (expected);
    }

    testing::AssertionResult none() const
    {
        if (compared == 0)
            return testing::AssertionFailure() << operation << ": nothing compared";
        if (differing == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << operation << " differs from " << reference << " in " << differing
                                           << " of " << compared << " lanes; the first: " << first;
    }

private:
    std::string operation, reference;
    int count;
    long compared = 0, differing = 0;
    std::string first;

    static bool same (float a, float b) { return bitsOf (a) == bitsOf (b); }
    static bool same (double a, double b) { return bitsOf (a) == bitsOf (b); }
    static bool same (uint32_t a, uint32_t b) { return a == b; }
    static bool same (uint64_t a, uint64_t b) { return a == b; }
    static bool same (int32_t a, int32_t b) { return a == b; }
    static bool same (bool a, bool b) { return a == b; }
};

// Whether a test's operations run in AVX2 registers: the eight float lanes, or the double lanes beside them.
template<class Ops>
constexpr bool eightLanes = std::is_same_v<typename Ops::SampleType, avx2::FloatLanes> ||
                            std::is_same_v<typename Ops::SampleType, avx2::DoubleLanes>;

template<class Ops>
class OperationsOf : public testing::Test
{
protected:
    void SetUp() override
    {
        if (eightLanes<Ops> && ! processorRunsEightLanes())
            GTEST_SKIP() << "this processor has no AVX2, where the eight lanes never run";
    }
};
} // namespace

// The vocabulary with a float form in voice/Lanes.h, for float and both lane types: the float forms keep the
// library's choices (std::min's operand, std::clamp's bound), and every lane keeps them too.
template<class Ops>
class SampleTypeVocabulary : public OperationsOf<Ops>
{
};
using SampleTypes = testing::Types<FloatFormOperations<float>, FloatFormOperations<sse2::FloatLanes>,
                                   FloatFormOperations<avx2::FloatLanes>>;
TYPED_TEST_SUITE (SampleTypeVocabulary, SampleTypes);

TYPED_TEST (SampleTypeVocabulary, SelectTakesTheFirstWhereTheConditionHolds)
{
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardValues(), count);
    const size_t n = p.a.size();
    const auto c = conditions (n, 1);
    std::vector<float> out (n);
    TypeParam::selects (c.get(), p.a.data(), p.b.data(), out.data(), (int) n);
    Differences d ("select", count, "condition ? a : b");
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], c[v] ? p.a[v] : p.b[v], [&] { return shown (c[v], p.a[v], p.b[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (SampleTypeVocabulary, SmallerAndLargerChooseTheOperandsStdMinAndStdMaxChoose)
{
    // Where neither is less than the other (equal, ±0, a NaN on either side) std::min and std::max return a.
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardValues(), count);
    const size_t n = p.a.size();
    std::vector<float> smallest (n), largest (n);
    TypeParam::smallers (p.a.data(), p.b.data(), smallest.data(), (int) n);
    TypeParam::largers (p.a.data(), p.b.data(), largest.data(), (int) n);
    Differences smallerDifferences ("smaller", count, "std::min"), largerDifferences ("larger", count, "std::max");
    for (size_t v = 0; v < n; ++v)
    {
        const auto inputs = [&] { return shown (p.a[v], p.b[v]); };
        smallerDifferences.compare (v, smallest[v], std::min (p.a[v], p.b[v]), inputs);
        largerDifferences.compare (v, largest[v], std::max (p.a[v], p.b[v]), inputs);
    }
    EXPECT_TRUE (smallerDifferences.none());
    EXPECT_TRUE (largerDifferences.none());
}

TYPED_TEST (SampleTypeVocabulary, SquareRootAndMagnitudeAreTheLibrarys)
{
    const int count = TypeParam::count;
    const auto x = forLanes (awkwardAndSpread (1u << 16), count);
    const size_t n = x.size();
    std::vector<float> roots (n), magnitudes (n);
    TypeParam::squareRoots (x.data(), roots.data(), (int) n);
    TypeParam::magnitudes (x.data(), magnitudes.data(), (int) n);
    Differences rootDifferences ("squareRoot", count, "std::sqrt"),
        magnitudeDifferences ("magnitude", count, "std::fabs");
    for (size_t v = 0; v < n; ++v)
    {
        const auto inputs = [&] { return shown (x[v]); };
        rootDifferences.compare (v, roots[v], std::sqrt (x[v]), inputs);
        magnitudeDifferences.compare (v, magnitudes[v], std::fabs (x[v]), inputs);
    }
    EXPECT_TRUE (rootDifferences.none());
    EXPECT_TRUE (magnitudeDifferences.none());
}

TYPED_TEST (SampleTypeVocabulary, ClampedToHoldsAsStdClampHolds)
{
    struct Case
    {
        float v, lo, hi;
    };
    // Bounds as std::clamp takes them (hi never below lo), a NaN bound and the zeros of both signs among them.
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    const float bounds[][2] = { { 0.0f, 1.0f },      { -0.0f, 0.0f },     { 0.0f, -0.0f },         { -1.0f, 1.0f },
                                { 1.0f, 1.0f },      { -infinity, 0.5f }, { -infinity, infinity }, { 1e-45f, 1e-38f },
                                { -3e38f, -1e-45f }, { nan, 1.0f },       { 0.0f, nan },           { 0.25f, 0.75f } };
    std::vector<Case> cases;
    for (const float v : awkwardValues())
        for (const auto& b : bounds)
            cases.push_back ({ v, b[0], b[1] });
    cases = forLanes (shuffled (cases), TypeParam::count);
    const size_t n = cases.size();
    std::vector<float> v (n), lo (n), hi (n), out (n);
    for (size_t i = 0; i < n; ++i)
    {
        v[i] = unseen (cases[i].v);
        lo[i] = unseen (cases[i].lo);
        hi[i] = unseen (cases[i].hi);
    }
    TypeParam::clamps (v.data(), lo.data(), hi.data(), out.data(), (int) n);
    Differences d ("clampedTo", TypeParam::count, "std::clamp");
    for (size_t i = 0; i < n; ++i)
        d.compare (i, out[i], std::clamp (v[i], lo[i], hi[i]), [&] { return shown (v[i], lo[i], hi[i]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (SampleTypeVocabulary, AnyLaneHoldsWhereOneConditionDoes)
{
    // Every pattern of conditions across the lanes, one pattern a group.
    const int count = TypeParam::count;
    const unsigned patterns = 1u << count;
    const size_t n = (size_t) patterns * (size_t) count;
    std::unique_ptr<bool[]> c (new bool[n]), any (new bool[patterns]);
    for (size_t v = 0; v < n; ++v)
        c[v] = unseen ((v / (size_t) count >> (v % (size_t) count) & 1u) != 0);
    TypeParam::anyLanes (c.get(), any.get(), (int) n);
    Differences d ("anyLane", 1, "whether any lane's condition holds");
    for (unsigned g = 0; g < patterns; ++g)
        d.compare (g, any[g], g != 0, [&] { return "lanes " + shown (g); });
    EXPECT_TRUE (d.none());
}

// The operations of the lane types alone, and the voices' functions written once for float and lanes, against
// the float forms.
template<class Ops>
class LaneVocabulary : public OperationsOf<Ops>
{
};
using LaneTypes = testing::Types<LaneOperations<sse2::FloatLanes>, LaneOperations<avx2::FloatLanes>>;
TYPED_TEST_SUITE (LaneVocabulary, LaneTypes);

namespace
{
// Denormal inputs and results read and written as zero, as the instrument's audio thread has them, for as long
// as it lives.
class DenormalsFlushed
{
public:
    DenormalsFlushed() noexcept
        : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040u);
    }
    ~DenormalsFlushed() { _mm_setcsr (saved); }
    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
    unsigned saved;
};

bool isNaN (float x)
{
    return x != x;
}

bool isNaN (double x)
{
    return x != x;
}

// The payload of a NaN once it has passed through arithmetic.
float quieted (float x)
{
    return floatOf (bitsOf (x) | 0x00400000u);
}

double quieted (double x)
{
    return doubleOf (bitsOf (x) | 0x0008000000000000u);
}

// What an operation of a and b is held to: with a NaN on both sides the processor keeps the first operand's
// payload, and the compiler may swap the operands of + and * in either form, so either payload will do.
template<class T>
T heldTo (T expected, T got, T a, T b, bool commutes)
{
    return commutes && isNaN (a) && isNaN (b) && bitsOf (got) == bitsOf (quieted (b)) ? got : expected;
}

// A check as the values come, and with denormals flushed as the audio thread has them; when names which.
template<class Check>
void asTheyComeAndFlushed (Check check)
{
    check ("");
    const DenormalsFlushed flushed;
    check (" with denormals flushed");
}

template<class Ops>
void checkArithmetic (const char* when)
{
    using A = Arithmetic;
    struct Operation
    {
        A op;
        const char* name;
        float (*floatForm) (float, float);
        bool commutes;
    };
    const Operation operations[] = {
        { A::plus, "+", [] (float a, float b) { return a + b; }, true },
        { A::minus, "-", [] (float a, float b) { return a - b; }, false },
        { A::times, "*", [] (float a, float b) { return a * b; }, true },
        { A::over, "/", [] (float a, float b) { return a / b; }, false },
        { A::plusAssigned, "+=", [] (float a, float b) { return a += b; }, true },
        { A::minusAssigned, "-=", [] (float a, float b) { return a -= b; }, false },
        { A::timesAssigned, "*=", [] (float a, float b) { return a *= b; }, true },
    };
    const int count = Ops::count;
    const auto p = everyPair (awkwardValues(), count);
    const size_t n = p.a.size();
    for (const auto& operation : operations)
    {
        std::vector<float> out (n);
        Ops::arithmetic (operation.op, p.a.data(), p.b.data(), out.data(), (int) n);
        Differences d (std::string ("operator") + operation.name + when, count);
        for (size_t v = 0; v < n; ++v)
        {
            float expected = operation.floatForm (p.a[v], p.b[v]);
            // With a NaN on both sides the processor keeps the first operand's payload, and the compiler may
            // swap the operands of + and * in either form: either payload will do.
            if (operation.commutes && isNaN (p.a[v]) && isNaN (p.b[v]) && bitsOf (out[v]) == bitsOf (quieted (p.b[v])))
                expected = out[v];
            d.compare (v, out[v], expected, [&] { return shown (p.a[v], p.b[v]); });
        }
        EXPECT_TRUE (d.none());
    }
}
} // namespace

TYPED_TEST (LaneVocabulary, ArithmeticRoundsAsFloatDoes)
{
    checkArithmetic<TypeParam> ("");
    const DenormalsFlushed flushed;
    checkArithmetic<TypeParam> (" with denormals flushed");
}

TYPED_TEST (LaneVocabulary, NegationFlipsTheSignAloneAsFloatNegationDoes)
{
    const int count = TypeParam::count;
    const auto x = forLanes (awkwardAndSpread (1u << 16), count);
    const size_t n = x.size();
    std::vector<float> out (n);
    TypeParam::functions (Function::negated, x.data(), out.data(), (int) n);
    Differences d ("unary operator-", count);
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], -x[v], [&] { return shown (x[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, CopySignIsStdCopysign)
{
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardValues(), count);
    const size_t n = p.a.size();
    std::vector<float> out (n);
    TypeParam::copySigns (p.a.data(), p.b.data(), out.data(), (int) n);
    Differences d ("copySign", count, "std::copysign");
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], std::copysign (p.a[v], p.b[v]), [&] { return shown (p.a[v], p.b[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, OnlyWhereKeepsTheValueWhereTheConditionHoldsAndPlusZeroElsewhere)
{
    const int count = TypeParam::count;
    const auto x = forLanes (awkwardAndSpread (1u << 20), count);
    const size_t n = x.size();
    const auto c = conditions (n, 2);
    std::vector<float> out (n);
    TypeParam::onlyWheres (c.get(), x.data(), out.data(), (int) n);
    Differences d ("onlyWhere", count);
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], c[v] ? x[v] : 0.0f, [&] { return shown (c[v], x[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, ComparisonsSetEveryBitOfALaneWhereFloatComparisonsHold)
{
    // Ordered comparisons: nothing holds with a NaN on either side, and -0 equals +0; != holds wherever == does
    // not, with a NaN on either side too.
    using C = Comparison;
    struct Operation
    {
        C op;
        const char* name;
        bool (*floatForm) (float, float);
    };
    const Operation operations[] = {
        { C::less, "operator<", [] (float a, float b) { return a < b; } },
        { C::lessOrEqual, "operator<=", [] (float a, float b) { return a <= b; } },
        { C::greater, "operator>", [] (float a, float b) { return a > b; } },
        { C::greaterOrEqual, "operator>=", [] (float a, float b) { return a >= b; } },
        { C::notEqual, "operator!=", [] (float a, float b) { return a != b; } },
    };
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardValues(), count);
    const size_t n = p.a.size();
    for (const auto& operation : operations)
    {
        std::vector<uint32_t> mask (n);
        TypeParam::comparisons (operation.op, p.a.data(), p.b.data(), mask.data(), (int) n);
        Differences d (operation.name, count);
        for (size_t v = 0; v < n; ++v)
            d.compare (v, mask[v], maskBits (operation.floatForm (p.a[v], p.b[v])),
                       [&] { return shown (p.a[v], p.b[v]); });
        EXPECT_TRUE (d.none());
    }
}

TYPED_TEST (LaneVocabulary, MaskLogicIsBoolLogicInEveryLane)
{
    using M = MaskLogic;
    struct Operation
    {
        M op;
        const char* name;
        bool (*floatForm) (bool, bool);
    };
    const Operation operations[] = {
        { M::fromBits, "maskOfBits", [] (bool a, bool) { return a; } },
        { M::both, "operator&", [] (bool a, bool b) { return a && b; } },
        { M::either, "operator|", [] (bool a, bool b) { return a || b; } },
        { M::differs, "operator!=", [] (bool a, bool b) { return a != b; } },
        { M::negated, "operator!", [] (bool a, bool) { return ! a; } },
    };
    const int count = TypeParam::count;
    const size_t n = (size_t) count * 512;
    const auto a = conditions (n, 3), b = conditions (n, 4);
    for (const auto& operation : operations)
    {
        std::vector<uint32_t> mask (n);
        TypeParam::maskLogic (operation.op, a.get(), b.get(), mask.data(), (int) n);
        Differences d (operation.name, count);
        for (size_t v = 0; v < n; ++v)
            d.compare (v, mask[v], maskBits (operation.floatForm (a[v], b[v])), [&] { return shown (a[v], b[v]); });
        EXPECT_TRUE (d.none());
    }
}

TYPED_TEST (LaneVocabulary, LaneBitsLaneAndSetLaneReadAndWriteTheLaneTheyName)
{
    const int count = TypeParam::count;
    const unsigned patterns = 1u << count;
    std::vector<unsigned> bitsOfLanes (patterns);
    std::unique_ptr<bool[]> lanes (new bool[patterns * (unsigned) count]);
    TypeParam::readMasks (bitsOfLanes.data(), lanes.get());
    Differences bitsDifferences ("laneBits (maskOfBits (bits))", 1),
        laneDifferences ("lane (maskOfBits (bits), i)", count);
    for (unsigned bits = 0; bits < patterns; ++bits)
    {
        bitsDifferences.compare (bits, bitsOfLanes[bits], bits, [&] { return shown (bits); });
        for (unsigned i = 0; i < (unsigned) count; ++i)
            laneDifferences.compare (i, lanes[bits * (unsigned) count + i], (bits >> i & 1u) != 0,
                                     [&] { return shown (bits); });
    }
    EXPECT_TRUE (bitsDifferences.none());
    EXPECT_TRUE (laneDifferences.none());

    // Each lane of each pattern set either way: that lane changes, no other.
    Differences setDifferences ("setLane (mask, i, value)", count);
    for (unsigned bits = 0; bits < patterns; ++bits)
        for (int i = 0; i < count; ++i)
            for (const bool value : { false, true })
            {
                bool start[8];
                for (int j = 0; j < count; ++j)
                    start[j] = (bits >> j & 1u) != 0;
                uint32_t mask[8];
                TypeParam::setMaskLane (start, i, value, mask);
                for (int j = 0; j < count; ++j)
                    setDifferences.compare (
                        (size_t) j, mask[j], maskBits (j == i ? value : start[j]),
                        [&] { return shown (bits) + ", " + std::to_string (i) + ", " + shown (value); });
            }
    EXPECT_TRUE (setDifferences.none());
}

namespace
{
// Integers with every kind of bit pattern: the signs, the halves, the seeds the voices start from.
const uint32_t awkwardIntegers[] = {
    0x00000000, 0x00000001, 0xffffffff, 0x80000000, 0x7fffffff, 0x9e3779b9, 0xdeadbeef, 0x0000ffff,
    0xffff0000, 0x12345678, 0x55555555, 0xaaaaaaaa, 0x00010000, 0x00008000, 0x01000001, 0xff000001,
    0x7fffff80, 0x80000080, 0x00ffffff, 0xfeffffff, 0x00000003, 0xfffffffd, 0x2545f491, 0x40000000,
};

std::vector<uint32_t> integerCases (int count)
{
    return forLanes (std::vector<uint32_t> (std::begin (awkwardIntegers), std::end (awkwardIntegers)), count);
}
} // namespace

TYPED_TEST (LaneVocabulary, IntegerXorAndAndPlusAreUnsignedArithmetic)
{
    using I = IntegerLogic;
    struct Operation
    {
        I op;
        const char* name;
        uint32_t (*floatForm) (uint32_t, uint32_t);
    };
    const Operation operations[] = {
        { I::exclusiveOr, "IntLanes operator^", [] (uint32_t a, uint32_t b) { return a ^ b; } },
        { I::bitAnd, "IntLanes operator&", [] (uint32_t a, uint32_t b) { return a & b; } },
        { I::plus, "IntLanes operator+", [] (uint32_t a, uint32_t b) { return a + b; } },
    };
    const int count = TypeParam::count;
    std::vector<uint32_t> first, second;
    const size_t n = std::size (awkwardIntegers);
    for (size_t q = 0; q < n * n; ++q)
    {
        first.push_back (awkwardIntegers[q % n]);
        second.push_back (awkwardIntegers[(q % n + q / n) % n]);
    }
    const auto a = forLanes (first, count), b = forLanes (second, count);
    for (const auto& operation : operations)
    {
        std::vector<uint32_t> out (a.size());
        TypeParam::integerLogic (operation.op, a.data(), b.data(), out.data(), (int) a.size());
        Differences d (operation.name, count);
        for (size_t v = 0; v < a.size(); ++v)
            d.compare (v, out[v], operation.floatForm (a[v], b[v]), [&] { return shown (a[v], b[v]); });
        EXPECT_TRUE (d.none());
    }
}

TYPED_TEST (LaneVocabulary, ShiftsMoveInZerosAsUnsignedShiftsDo)
{
    const int count = TypeParam::count;
    const auto a = integerCases (count);
    for (const int bits : { 0, 1, 5, 13, 16, 17, 31 })
    {
        std::vector<uint32_t> left (a.size()), right (a.size());
        TypeParam::shifts (Shift::left, a.data(), bits, left.data(), (int) a.size());
        TypeParam::shifts (Shift::right, a.data(), bits, right.data(), (int) a.size());
        Differences leftDifferences ("shiftedLeft by " + std::to_string (bits), count),
            rightDifferences ("shiftedRight by " + std::to_string (bits), count);
        for (size_t v = 0; v < a.size(); ++v)
        {
            leftDifferences.compare (v, left[v], a[v] << bits, [&] { return shown (a[v]); });
            rightDifferences.compare (v, right[v], a[v] >> bits, [&] { return shown (a[v]); });
        }
        EXPECT_TRUE (leftDifferences.none());
        EXPECT_TRUE (rightDifferences.none());
    }
}

TYPED_TEST (LaneVocabulary, ToFloatConvertsSignedIntegersRoundingAsACastDoes)
{
    // Beyond 2^24 a conversion rounds, halfway cases to even.
    const int count = TypeParam::count;
    std::vector<uint32_t> cases (std::begin (awkwardIntegers), std::end (awkwardIntegers));
    for (const uint32_t near : { 0x01000000u, 0x40000000u, 0x7fffff00u, 0x80000000u, 0xff000000u })
        for (uint32_t d = 0; d < 300; d += 7)
        {
            cases.push_back (near + d);
            cases.push_back (near - d);
        }
    const auto a = forLanes (shuffled (cases), count);
    std::vector<float> out (a.size());
    TypeParam::toFloats (a.data(), out.data(), (int) a.size());
    Differences d ("toFloat", count);
    for (size_t v = 0; v < a.size(); ++v)
        d.compare (v, out[v], (float) (int32_t) a[v], [&] { return shown (a[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, TruncatedRoundsTowardsZeroAsACastToInt32Does)
{
    // Within the range of int32_t the cast; beyond it, and for a NaN, what the cast is made of on x86-64
    // (cvttss2si gives 0x80000000), as C++ leaves it open.
    const int count = TypeParam::count;
    std::vector<float> cases = awkwardValues();
    for (const float x : { 0.999999f, -0.999999f, 1.5f, -1.5f, 2.5f, -2.5f, 8388607.5f, -8388607.5f, 16777215.0f,
                           2147483520.0f, -2147483648.0f, 2147483648.0f, -2147483904.0f, 1e9f, -1e9f, 0.4999f, 70.3f })
        cases.push_back (x);
    const auto x = forLanes (shuffled (cases), count);
    std::vector<uint32_t> out (x.size());
    TypeParam::truncations (x.data(), out.data(), (int) x.size());
    Differences d ("truncated", count);
    for (size_t v = 0; v < x.size(); ++v)
    {
        const bool inRange = x[v] >= -2147483648.0f && x[v] < 2147483648.0f;
        const int32_t cast = inRange ? (int32_t) x[v] : _mm_cvttss_si32 (_mm_set_ss (x[v]));
        d.compare (v, out[v], (uint32_t) cast, [&] { return shown (x[v]); });
    }
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, XorshiftLanesDrawWhatEachLanesXorshift32Draws)
{
    const int count = TypeParam::count;
    const uint32_t seeds[] = { 0x9e3779b9, 1,          2,          3,          0xffffffff, 0x80000000,
                               0x7fffffff, 0xdeadbeef, 12345,      0x0000ffff, 0xffff0000, 0x13579bdf,
                               0xfedcba98, 0x2545f491, 0x00010000, 0xabcdef01 };
    const int draws = 20000;
    for (size_t group = 0; group < std::size (seeds); group += (size_t) count)
    {
        std::vector<float> values ((size_t) draws * (size_t) count);
        std::vector<uint32_t> states (values.size());
        TypeParam::xorshiftDraws (seeds + group, draws, values.data(), states.data());
        Differences valueDifferences ("XorshiftLanes::next", count, "Xorshift32::next"),
            stateDifferences ("XorshiftLanes state", count, "Xorshift32's state");
        for (int i = 0; i < count; ++i)
        {
            Xorshift32 random;
            random.state = seeds[group + (size_t) i];
            for (int k = 0; k < draws; ++k)
            {
                const size_t v = (size_t) k * (size_t) count + (size_t) i;
                const auto inputs = [&]
                { return "seed " + shown (seeds[group + (size_t) i]) + ", draw " + std::to_string (k + 1); };
                valueDifferences.compare (v, values[v], random.next(), inputs);
                stateDifferences.compare (v, states[v], random.state, inputs);
            }
        }
        EXPECT_TRUE (valueDifferences.none());
        EXPECT_TRUE (stateDifferences.none());
    }
}

namespace
{
template<class Ops>
void expectFunctionAsFloatForm (Function f, const char* name, float (*floatForm) (float),
                                const std::vector<float>& inputs)
{
    const auto x = forLanes (shuffled (inputs), Ops::count);
    std::vector<float> out (x.size());
    Ops::functions (f, x.data(), out.data(), (int) x.size());
    Differences d (name, Ops::count);
    for (size_t v = 0; v < x.size(); ++v)
        d.compare (v, out[v], floatForm (x[v]), [&] { return shown (x[v]); });
    EXPECT_TRUE (d.none());
}

// The floats within the given number of steps either side of a value.
void addNeighbours (std::vector<float>& values, float around, int steps)
{
    float below = around, above = around;
    values.push_back (around);
    for (int i = 0; i < steps; ++i)
    {
        below = std::nextafter (below, -1.0f);
        above = std::nextafter (above, 2.0f);
        values.push_back (below);
        values.push_back (above);
    }
}
} // namespace

TYPED_TEST (LaneVocabulary, SinTwoPiOfLanesIsSinTwoPi)
{
    // A dense grid over [0, 1), every 1024th float in it down to the denormals, and every float near the points
    // where the phase folds (0.25, 0.5, 0.75) and near both ends; a NaN stays the same NaN.
    std::vector<float> phases;
    for (int k = 0; k < 1 << 20; ++k)
        phases.push_back ((float) k / (float) (1 << 20));
    for (uint32_t bits = 0; bits < 0x3f800000u; bits += 1024)
        phases.push_back (floatOf (bits));
    for (const float fold : { 0.25f, 0.5f, 0.75f })
        addNeighbours (phases, fold, 4096);
    for (uint32_t bits = 0; bits < 4096; ++bits)
    {
        phases.push_back (floatOf (bits));
        phases.push_back (floatOf (0x3f800000u - 1 - bits));
    }
    for (const uint32_t bits : { 0x80000000u, 0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0xffe54321u })
        phases.push_back (floatOf (bits));
    expectFunctionAsFloatForm<TypeParam> (Function::sinTwoPi, "sinTwoPiOfLanes", VoiceMaths::sinTwoPi, phases);
}

TYPED_TEST (LaneVocabulary, TanhOfLanesIsTanhOfFloat)
{
    // Densely over where the fraction works and where it is clamped, and every kind of float.
    auto x = awkwardAndSpread (1u << 12);
    for (int k = -8 * 4096; k <= 8 * 4096; ++k)
        x.push_back ((float) k / 4096.0f);
    for (const float clamp : { 6.2f, -6.2f })
        addNeighbours (x, clamp, 64);
    expectFunctionAsFloatForm<TypeParam> (Function::tanh, "VoiceMaths::tanh", VoiceMaths::tanh<float>, x);
}

TYPED_TEST (LaneVocabulary, TanOfBandOfLanesIsTanOfBandOfFloat)
{
    // Densely over a band's warped frequencies, 0 .. 0.45 pi, and every kind of float.
    auto x = awkwardAndSpread (1u << 12);
    for (int k = 0; k <= 1 << 16; ++k)
        x.push_back (0.45f * 3.14159265358979f * (float) k / (float) (1 << 16));
    expectFunctionAsFloatForm<TypeParam> (Function::tanOfBand, "VoiceMaths::tanOfBand", VoiceMaths::tanOfBand<float>,
                                          x);
}

namespace
{
// Where a tremolo starts and how fast it moves, as the voices run it: up to 0.06 a run, so that it wraps once at
// most, with starts right below 1.
std::vector<float> tremoloStarts()
{
    std::vector<float> starts;
    for (int k = 0; k < 256; ++k)
        starts.push_back ((float) k / 256.0f);
    for (const float s : { 0.999f, 0.9999f, 0.99999994f, 0.97f, 0.94f, 0.2499f, 0.7501f, 1e-30f, 1e-45f })
        starts.push_back (s);
    return starts;
}

const float tremoloSteps[] = { 0.0f, 1e-6f, 1e-4f, 0.001f, 1.0f / 256.0f, 0.00375f, 0.0059f };
} // namespace

TYPED_TEST (LaneVocabulary, TremoloPhaseAfterOfLanesIsTremoloPhaseAfter)
{
    struct Case
    {
        float start, step;
        int k;
    };
    std::vector<Case> cases;
    for (const float start : tremoloStarts())
        for (const float step : tremoloSteps)
            for (int k = 1; k <= 16; ++k)
                cases.push_back ({ start, step, k });
    cases = forLanes (shuffled (cases), TypeParam::count);
    const size_t n = cases.size();
    std::vector<float> start (n), step (n), k (n), out (n);
    for (size_t v = 0; v < n; ++v)
    {
        start[v] = unseen (cases[v].start);
        step[v] = unseen (cases[v].step);
        k[v] = unseen ((float) cases[v].k);
    }
    TypeParam::tremoloPhases (start.data(), step.data(), k.data(), out.data(), (int) n);
    Differences d ("tremoloPhaseAfterOfLanes", TypeParam::count);
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], VoiceMaths::tremoloPhaseAfter (start[v], step[v], cases[v].k),
                   [&] { return shown (start[v], step[v]) + ", " + std::to_string (cases[v].k); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, TremoloGainOfLanesIsTheGainOfOneSample)
{
    // Fewer than four gains tremoloGains works out one by one in float: the gains of samples 1, 2 and 3.
    struct Case
    {
        float start, step, depth;
        int k;
    };
    std::vector<Case> cases;
    for (const float start : tremoloStarts())
        for (const float step : tremoloSteps)
            for (const float depth : { 0.0f, -0.0f, 0.1f, 0.5f, 1.0f })
                for (int k = 1; k <= 3; ++k)
                    cases.push_back ({ start, step, depth, k });
    cases = forLanes (shuffled (cases), TypeParam::count);
    const size_t n = cases.size();
    std::vector<float> start (n), step (n), depth (n), k (n), out (n);
    for (size_t v = 0; v < n; ++v)
    {
        start[v] = unseen (cases[v].start);
        step[v] = unseen (cases[v].step);
        depth[v] = unseen (cases[v].depth);
        k[v] = unseen ((float) cases[v].k);
    }
    TypeParam::tremoloGains (start.data(), step.data(), depth.data(), k.data(), out.data(), (int) n);
    Differences d ("tremoloGainOfLanes", TypeParam::count);
    for (size_t v = 0; v < n; ++v)
    {
        float gains[3];
        VoiceMaths::tremoloGains (start[v], step[v], depth[v], gains, 3);
        d.compare (v, out[v], gains[cases[v].k - 1],
                   [&] { return shown (start[v], step[v], depth[v]) + ", " + std::to_string (cases[v].k); });
    }
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, BandCoefficientsOfLanesAreThoseOfFloat)
{
    // Frequencies held to 10 Hz from below (a NaN too) and to 0.45 of the rate from above, and those between.
    struct Case
    {
        float frequency, damping, rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    std::vector<Case> cases;
    for (const float rate : { 8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        std::vector<float> frequencies = { nan,           -nan,          floatOf (0x7fc12345),
                                           -infinity,     -1000.0f,      -0.0f,
                                           0.0f,          1e-45f,        1e-38f,
                                           1.0f,          9.99999f,      10.0f,
                                           10.000001f,    55.0f,         440.0f,
                                           1234.5f,       0.45f * rate,  0.5f * rate,
                                           rate,          1e30f,         infinity,
                                           0.449f * rate, 0.4501f * rate };
        addNeighbours (frequencies, 0.45f * rate, 8);
        addNeighbours (frequencies, 10.0f, 8);
        for (const float frequency : frequencies)
            for (const float quality : { 0.5f, 0.7071f, 1.0f, 4.0f, 30.0f })
                cases.push_back ({ frequency, 1.0f / quality, rate });
    }
    cases = forLanes (shuffled (cases), TypeParam::count);
    const size_t n = cases.size();
    std::vector<float> frequency (n), damping (n), rate (n), a1 (n), warped (n);
    for (size_t v = 0; v < n; ++v)
    {
        frequency[v] = unseen (cases[v].frequency);
        damping[v] = unseen (cases[v].damping);
        rate[v] = unseen (cases[v].rate);
    }
    TypeParam::bandCoefficientsOf (frequency.data(), damping.data(), rate.data(), a1.data(), warped.data(), (int) n);
    Differences a1Differences ("bandCoefficients a1", TypeParam::count),
        warpedDifferences ("bandCoefficients warped", TypeParam::count);
    for (size_t v = 0; v < n; ++v)
    {
        float floatA1, floatWarped;
        bandCoefficients (frequency[v], damping[v], rate[v], floatA1, floatWarped);
        const auto inputs = [&] { return shown (frequency[v], damping[v], rate[v]); };
        a1Differences.compare (v, a1[v], floatA1, inputs);
        warpedDifferences.compare (v, warped[v], floatWarped, inputs);
    }
    EXPECT_TRUE (a1Differences.none());
    EXPECT_TRUE (warpedDifferences.none());
}

namespace
{
// The awkward values by kind: the finite ones, those of them a band's arithmetic takes without overflowing
// (within 1e9), and the infinities and NaNs. A case holds an infinity or a NaN in one operand among moderate
// ones, so that its NaNs all come from that one and carry its payload (two NaNs in one operation leave the payload
// to the order the compiler gives the operands).
struct AwkwardKinds
{
    std::vector<float> finite, moderate, nonFinite;
};

AwkwardKinds awkwardKinds()
{
    AwkwardKinds kinds;
    for (const float x : awkwardValues())
    {
        if (! std::isfinite (x))
            kinds.nonFinite.push_back (x);
        else
        {
            kinds.finite.push_back (x);
            if (std::fabs (x) <= 1e9f)
                kinds.moderate.push_back (x);
        }
    }
    return kinds;
}

// Values drawn from tables, the same every run.
class Draws
{
public:
    template<class T>
    T from (const std::vector<T>& values) noexcept
    {
        state = state * 1664525u + 1013904223u;
        return values[(size_t) ((uint64_t) (state >> 8) * values.size() >> 24)];
    }

private:
    uint32_t state = 0x9e3779b9u;
};

// Cases of `size` operands each: every one drawn from the finite values, the first `drawn` of them drawn so
// beside fixed ones; then each operand in turn an infinity or a NaN among moderate values.
template<size_t size>
std::vector<std::array<float, size>> casesOfEveryKind (const std::vector<std::array<float, size>>& fixed, size_t drawn,
                                                       int perFixed, int finite, int perOdd)
{
    const auto kinds = awkwardKinds();
    Draws draw;
    std::vector<std::array<float, size>> cases;
    for (const auto& f : fixed)
        for (int k = 0; k < perFixed; ++k)
        {
            auto c = f;
            for (size_t o = 0; o < drawn; ++o)
                c[o] = draw.from (kinds.finite);
            cases.push_back (c);
        }
    for (int k = 0; k < finite; ++k)
    {
        std::array<float, size> c;
        for (float& operand : c)
            operand = draw.from (kinds.finite);
        cases.push_back (c);
    }
    for (size_t o = 0; o < size; ++o)
        for (const float odd : kinds.nonFinite)
            for (int k = 0; k < perOdd; ++k)
            {
                std::array<float, size> c;
                for (float& operand : c)
                    operand = draw.from (kinds.moderate);
                c[o] = odd;
                cases.push_back (c);
            }
    return cases;
}
} // namespace

TYPED_TEST (LaneVocabulary, BandStepOfLanesIsBandStepOfFloat)
{
    // Operands x, s1, s2, a1, g, weight: real bands' coefficients and weights with inputs and states of every
    // kind, all six of every kind, and each in turn an infinity or a NaN.
    std::vector<std::array<float, 6>> bands;
    for (const float rate : { 8000.0f, 48000.0f, 192000.0f })
        for (const float frequency : { 10.0f, 95.0f, 700.0f, 2600.0f, 7000.0f, 21000.0f, 1e6f })
            for (const float quality : { 0.5f, 6.0f, 30.0f })
                for (const float gain : { 1.0f, -0.3f, -0.0f })
                {
                    float a1, g;
                    bandCoefficients (frequency, 1.0f / quality, rate, a1, g);
                    bands.push_back ({ 0.0f, 0.0f, 0.0f, a1, g, gain / quality });
                }
    const int count = TypeParam::count;
    const auto cases = forLanes (shuffled (casesOfEveryKind (bands, 3, 64, 4096, 16)), count);
    const size_t n = cases.size();
    std::vector<float> operand[6];
    for (size_t o = 0; o < 6; ++o)
        for (const auto& c : cases)
            operand[o].push_back (unseen (c[o]));
    const auto &x = operand[0], &a1 = operand[3], &g = operand[4], &weight = operand[5];
    asTheyComeAndFlushed (
        [&] (const char* when)
        {
            std::vector<float> s1 = operand[1], s2 = operand[2], out (n);
            TypeParam::bandSteps (x.data(), a1.data(), g.data(), weight.data(), s1.data(), s2.data(), out.data(),
                                  (int) n);
            Differences outDifferences (std::string ("bandStep") + when, count),
                s1Differences (std::string ("bandStep's s1") + when, count),
                s2Differences (std::string ("bandStep's s2") + when, count);
            for (size_t v = 0; v < n; ++v)
            {
                float floatS1 = operand[1][v], floatS2 = operand[2][v];
                const float floatOut = bandStep (x[v], floatS1, floatS2, a1[v], g[v], weight[v]);
                const auto inputs = [&] { return shown (x[v], operand[1][v], operand[2][v], a1[v], g[v], weight[v]); };
                outDifferences.compare (v, out[v], floatOut, inputs);
                s1Differences.compare (v, s1[v], floatS1, inputs);
                s2Differences.compare (v, s2[v], floatS2, inputs);
            }
            EXPECT_TRUE (outDifferences.none());
            EXPECT_TRUE (s1Differences.none());
            EXPECT_TRUE (s2Differences.none());
        });
}

TYPED_TEST (LaneVocabulary, BandRowSumsInTheFloatFoldsOrder)
{
    // ((0 + 4) + (2 + 6)) + ((1 + 5) + (3 + 7)), the order voice/BandBank.h sums a bank's eight bands in, by a row
    // with a voice in each lane and by one voice's row held count bands to a value (as the single voice holds its
    // bank in four-lane registers): every pattern of zeros of both signs (the sum is -0 only where all are), rows
    // of every kind, half of them with the bank's idle bands (+0), and each band in turn an infinity or a NaN.
    using Row = std::array<float, 8>;
    std::vector<Row> rows = casesOfEveryKind (std::vector<Row> (2048, Row {}), 6, 1, 2048, 16);
    for (unsigned signs = 0; signs < 256; ++signs)
    {
        Row row;
        for (unsigned b = 0; b < 8; ++b)
            row[b] = (signs >> b & 1u) != 0 ? -0.0f : 0.0f;
        rows.push_back (row);
    }
    const int count = TypeParam::count;
    rows = forLanes (shuffled (rows), count);
    std::vector<float> bands;
    for (const auto& row : rows)
        for (const float band : row)
            bands.push_back (unseen (band));
    std::vector<float> ofLanes (rows.size()), ofOneVoice (rows.size());
    TypeParam::bandRowSums (bands.data(), ofLanes.data(), ofOneVoice.data(), (int) rows.size());
    Differences lanesDifferences ("BandRow<FloatLanes, 8, 1>::sum", count, "the float fold"),
        oneVoiceDifferences ("BandRow<FloatLanes, 8, " + std::to_string (count) + ">::sum", 1, "the float fold");
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const float* b = bands.data() + r * 8;
        const float fold = ((b[0] + b[4]) + (b[2] + b[6])) + ((b[1] + b[5]) + (b[3] + b[7]));
        const auto inputs = [&] { return shown (b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]); };
        lanesDifferences.compare (r, ofLanes[r], fold, inputs);
        oneVoiceDifferences.compare (r, ofOneVoice[r], fold, inputs);
    }
    EXPECT_TRUE (lanesDifferences.none());
    EXPECT_TRUE (oneVoiceDifferences.none());
}

namespace
{
float libraryExp2 (float x)
{
    return std::exp2 (x);
}
} // namespace

TYPED_TEST (LaneVocabulary, LaneByLaneAppliesTheFunctionToTheLanesInTheMaskAlone)
{
    // Every mask of the lanes, each with values of its own.
    const int count = TypeParam::count;
    const auto values = awkwardValues();
    const size_t patterns = (size_t) 1 << count, n = patterns * (size_t) count;
    std::vector<float> x (n), out (n);
    std::unique_ptr<bool[]> which (new bool[n]);
    for (size_t v = 0; v < n; ++v)
    {
        x[v] = unseen (values[(v * 7 + v / values.size()) % values.size()]);
        which[v] = unseen ((v / (size_t) count >> (v % (size_t) count) & 1u) != 0);
    }
    TypeParam::lanesByLane (x.data(), which.get(), libraryExp2, out.data(), (int) n);
    Differences d ("laneByLane", count);
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], which[v] ? libraryExp2 (x[v]) : x[v], [&] { return shown (which[v], x[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, BroadcastLoadStoreLaneAndSetLaneMoveEachValueToItsOwnLane)
{
    const int count = TypeParam::count;
    const auto values = forLanes (awkwardValues(), count);
    Differences broadcastDifferences ("FloatLanes (value)", count), loadDifferences ("load then store", count),
        alignedDifferences ("loadAligned then store", count), laneDifferences ("lane (i) of load", count),
        setLaneDifferences ("setLane (i, value)", count);
    for (size_t at = 0; at < values.size(); at += (size_t) count)
    {
        const float* in = values.data() + at;
        const float fill = values[(at + 5) % values.size()];
        alignas (32) float aligned[8];
        std::copy (in, in + count, aligned);
        float broadcast[8], stored[8], alignedStored[8], read[8], set[8];
        TypeParam::broadcast (in[0], broadcast);
        TypeParam::loadThenStore (in, stored);
        TypeParam::loadAlignedThenStore (aligned, alignedStored);
        TypeParam::lanesOfLoaded (in, read);
        TypeParam::setLanes (fill, in, set);
        for (size_t i = 0; i < (size_t) count; ++i)
        {
            const auto inputs = [&] { return shown (in[i]); };
            broadcastDifferences.compare (i, broadcast[i], in[0], [&] { return shown (in[0]); });
            loadDifferences.compare (i, stored[i], in[i], inputs);
            alignedDifferences.compare (i, alignedStored[i], in[i], inputs);
            laneDifferences.compare (i, read[i], in[i], inputs);
            setLaneDifferences.compare (i, set[i], in[i], [&] { return shown (fill, in[i]); });
        }
    }
    EXPECT_TRUE (broadcastDifferences.none());
    EXPECT_TRUE (loadDifferences.none());
    EXPECT_TRUE (alignedDifferences.none());
    EXPECT_TRUE (laneDifferences.none());
    EXPECT_TRUE (setLaneDifferences.none());
}

TYPED_TEST (LaneVocabulary, MovedDownHoldsTheLaneKOnAndTheLastLaneAtTheTop)
{
    const int count = TypeParam::count;
    const auto x = forLanes (awkwardValues(), count);
    const size_t n = x.size(), lanes = (size_t) count;
    for (int k = 1; k < count; ++k)
    {
        std::vector<float> out (n);
        TypeParam::movedDowns (k, x.data(), out.data(), (int) n);
        Differences d ("movedDown<" + std::to_string (k) + ">", count, "lane min (i + k, count - 1)");
        for (size_t v = 0; v < n; ++v)
        {
            const size_t from = v - v % lanes + std::min (v % lanes + (size_t) k, lanes - 1);
            d.compare (v, out[v], x[from],
                       [&] { return "lane " + std::to_string (from % lanes) + " " + shown (x[from]); });
        }
        EXPECT_TRUE (d.none());
    }
}

TYPED_TEST (LaneVocabulary, ColumnTakesSampleKOfEachLanesOwnRow)
{
    const int count = TypeParam::count;
    const int length = 9;
    const auto values = awkwardValues();
    std::vector<std::vector<float>> rows ((size_t) count, std::vector<float> (length));
    std::vector<const float*> starts;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        for (size_t k = 0; k < (size_t) length; ++k)
            rows[i][k] = unseen (values[(i * (size_t) length + k) % values.size()]);
        starts.push_back (rows[i].data());
    }
    Differences d ("column", count);
    for (int k = 0; k < length; ++k)
    {
        float out[8];
        TypeParam::columnOf (starts.data(), k, out);
        for (size_t i = 0; i < (size_t) count; ++i)
            d.compare (i, out[i], rows[i][(size_t) k], [&] { return "sample " + std::to_string (k); });
    }
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, StoreRowsPutsEachLanesSamplesInItsOwnRowAndNowhereElse)
{
    const int count = TypeParam::count;
    const auto values = awkwardValues();
    const float untouched = floatOf (0x7fbadbadu);
    for (const int at : { 0, 3, 11 })
    {
        std::vector<float> samples ((size_t) (count * count));
        for (size_t v = 0; v < samples.size(); ++v)
            samples[v] = unseen (values[(v + (size_t) at) % values.size()]);
        const size_t length = (size_t) (at + count + 2);
        std::vector<std::vector<float>> rows ((size_t) count, std::vector<float> (length, untouched));
        std::vector<float*> starts;
        for (auto& row : rows)
            starts.push_back (row.data());
        TypeParam::rowsOf (samples.data(), starts.data(), at);
        Differences d ("storeRows at " + std::to_string (at), count);
        for (size_t i = 0; i < (size_t) count; ++i)
            for (size_t j = 0; j < length; ++j)
            {
                const bool written = j >= (size_t) at && j < (size_t) (at + count);
                const float expected = written ? samples[(j - (size_t) at) * (size_t) count + i] : untouched;
                d.compare (i, rows[i][j], expected, [&] { return "row position " + std::to_string (j); });
            }
        EXPECT_TRUE (d.none());
    }
}

TYPED_TEST (LaneVocabulary, FromRingsReadsEachLanesOwnRingAtItsOwnIndex)
{
    const int count = TypeParam::count;
    const int length = 64;
    const auto values = awkwardValues();
    std::vector<std::vector<float>> rings ((size_t) count, std::vector<float> (length));
    std::vector<float*> starts;
    for (size_t i = 0; i < rings.size(); ++i)
    {
        for (size_t k = 0; k < (size_t) length; ++k)
            rings[i][k] = unseen (values[(i * 5 + k) % values.size()]);
        starts.push_back (rings[i].data());
    }
    Differences d ("fromRings", count);
    for (int shift = 0; shift < length; ++shift)
    {
        int32_t index[8];
        for (int i = 0; i < count; ++i)
            index[i] = unseen ((i * 13 + shift * 7) % length);
        float out[8];
        TypeParam::ringReads (starts.data(), index, out);
        for (size_t i = 0; i < (size_t) count; ++i)
            d.compare (i, out[i], rings[i][(size_t) index[i]], [&] { return "index " + std::to_string (index[i]); });
    }
    EXPECT_TRUE (d.none());
}

TYPED_TEST (LaneVocabulary, IntLanesBroadcastSetLaneLaneAndStoreMoveEachIntegerToItsOwnLane)
{
    const int count = TypeParam::count;
    const auto values = integerCases (count);
    Differences broadcastDifferences ("IntLanes (value)", count),
        storeDifferences ("IntLanes setLane then store", count), laneDifferences ("IntLanes setLane then lane", count);
    for (size_t at = 0; at < values.size(); at += (size_t) count)
    {
        const uint32_t* in = values.data() + at;
        const uint32_t fill = values[(at + 3) % values.size()];
        uint32_t filled[8], stored[8], read[8];
        TypeParam::integerLanes ((int32_t) fill, in, filled, stored, read);
        for (size_t i = 0; i < (size_t) count; ++i)
        {
            broadcastDifferences.compare (i, filled[i], fill, [&] { return shown (fill); });
            storeDifferences.compare (i, stored[i], in[i], [&] { return shown (in[i]); });
            laneDifferences.compare (i, read[i], in[i], [&] { return shown (in[i]); });
        }
    }
    EXPECT_TRUE (broadcastDifferences.none());
    EXPECT_TRUE (storeDifferences.none());
    EXPECT_TRUE (laneDifferences.none());
}

// The recording reader's vocabulary, for one voice's double places and for the double lanes, against what C++
// gives for double, int32_t, float and bool.
template<class Ops>
class PlaceTypeVocabulary : public OperationsOf<Ops>
{
};
using PlaceTypes = testing::Types<PlaceOperations<double>, PlaceOperations<avx2::DoubleLanes>>;
TYPED_TEST_SUITE (PlaceTypeVocabulary, PlaceTypes);

namespace
{
// Places of every kind: the zeros, the ends of int32_t and beside them, doubles a float rounds (the float
// limits, halfway to infinity and to zero), the denormals and the NaNs.
std::vector<double> awkwardPlaces()
{
    const double largest = std::numeric_limits<double>::max(), infinity = std::numeric_limits<double>::infinity();
    std::vector<double> places = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        -2.5,
        3.141592653589793,
        0x1.fffffffffffffp-1,
        0x1.0000000000001p0, // about 1
        0x0.0000000000001p-1022,
        -0x0.0000000000001p-1022,
        0x0.fffffffffffffp-1022,
        0x1p-1022,
        1e-300, // denormals
        0x1p-149,
        0x1p-150,
        0x1.8p-150,
        -0x1p-150,
        0x1.fffffcp-127,
        0x1p-126, // a float's denormals, half the least
        0x1.fffffep127,
        0x1.fffffefffffffp127,
        0x1.ffffffp127,
        1e39, // the largest float, and halfway on from it
        0.1,
        12345.678,
        44100.5,
        16383.999999999998,
        8388608.5,
        16777217.0, // rounded as floats
        2147483647.0,
        2147483647.5,
        -2147483648.0,
        -2147483648.5,
        2147483648.0,
        -2147483649.0, // int32_t's ends
        0x1p52,
        0x1p53 + 2.0,
        1e300,
        largest,
        -largest,
        infinity,
        -infinity,
    };
    const uint64_t nans[] = { 0x7ff8000000000000u, 0xfff8000000000000u, 0x7ff8123456789abcu, 0xfffc00000000fedcu,
                              0x7ff0000000012345u }; // quiet, the processor's, payloads, signalling
    for (const uint64_t bits : nans)
        places.push_back (doubleOf (bits));
    return places;
}

// Conditions for count lanes; one voice reads its neighbours only where its condition holds.
std::unique_ptr<bool[]> readConditions (size_t n, int count, uint32_t seed)
{
    auto c = conditions (n, seed);
    for (size_t v = 0; count == 1 && v < n; ++v)
        c[v] = true;
    return c;
}
} // namespace

TYPED_TEST (PlaceTypeVocabulary, ArithmeticRoundsAsDoubleDoes)
{
    using A = PlaceArithmetic;
    struct Operation
    {
        A op;
        const char* name;
        double (*doubleForm) (double, double);
        bool commutes;
    };
    const Operation operations[] = {
        { A::plus, "operator+", [] (double a, double b) { return a + b; }, true },
        { A::minus, "operator-", [] (double a, double b) { return a - b; }, false },
        { A::plusAssigned, "operator+=", [] (double a, double b) { return a += b; }, true },
    };
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardPlaces(), count);
    const size_t n = p.a.size();
    asTheyComeAndFlushed (
        [&] (const char* when)
        {
            for (const auto& operation : operations)
            {
                std::vector<double> out (n);
                TypeParam::arithmetic (operation.op, p.a.data(), p.b.data(), out.data(), (int) n);
                Differences d (std::string (operation.name) + when, count, "double's");
                for (size_t v = 0; v < n; ++v)
                    d.compare (
                        v, out[v],
                        heldTo (operation.doubleForm (p.a[v], p.b[v]), out[v], p.a[v], p.b[v], operation.commutes),
                        [&] { return shown (p.a[v], p.b[v]); });
                EXPECT_TRUE (d.none());
            }
        });
}

TYPED_TEST (PlaceTypeVocabulary, ComparisonsAndBothOfTwoMasksHoldWhereTheyHoldForDoubleAndBool)
{
    // Ordered: nothing holds with a NaN on either side, and -0 equals +0.
    using C = PlaceComparison;
    struct Operation
    {
        C op;
        const char* name;
        bool (*doubleForm) (double, double);
    };
    const Operation operations[] = {
        { C::less, "operator<", [] (double a, double b) { return a < b; } },
        { C::greaterOrEqual, "operator>=", [] (double a, double b) { return a >= b; } },
    };
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardPlaces(), count);
    const size_t n = p.a.size();
    const auto bits = [] (bool condition) { return condition ? ~uint64_t { 0 } : uint64_t { 0 }; };
    for (const auto& operation : operations)
    {
        std::vector<uint64_t> mask (n);
        TypeParam::comparisons (operation.op, p.a.data(), p.b.data(), mask.data(), (int) n);
        Differences d (operation.name, count, "double's");
        for (size_t v = 0; v < n; ++v)
            d.compare (v, mask[v], bits (operation.doubleForm (p.a[v], p.b[v])),
                       [&] { return shown (p.a[v], p.b[v]); });
        EXPECT_TRUE (d.none());
    }
    const auto a = conditions (n, 6), b = conditions (n, 7);
    std::vector<uint64_t> mask (n);
    TypeParam::bothOf (a.get(), b.get(), mask.data(), (int) n);
    Differences d ("operator& of masks", count, "bool's &&");
    for (size_t v = 0; v < n; ++v)
        d.compare (v, mask[v], bits (a[v] && b[v]), [&] { return shown (a[v], b[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (PlaceTypeVocabulary, SelectTakesTheFirstWhereTheConditionHolds)
{
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardPlaces(), count);
    const size_t n = p.a.size();
    const auto c = conditions (n, 8);
    std::vector<double> out (n);
    TypeParam::selects (c.get(), p.a.data(), p.b.data(), out.data(), (int) n);
    Differences d ("select", count, "condition ? a : b");
    for (size_t v = 0; v < n; ++v)
        d.compare (v, out[v], c[v] ? p.a[v] : p.b[v], [&] { return shown (c[v], p.a[v], p.b[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (PlaceTypeVocabulary, TruncatedAndToDoubleConvertAsCastsDo)
{
    // Towards zero, for the places that fit int32_t, as one voice's must (what the lanes give beyond, they
    // mask); and every kind of integer back, exactly.
    const int count = TypeParam::count;
    std::vector<double> places;
    for (const double x : awkwardPlaces())
        if (x > -2147483649.0 && x < 2147483648.0)
            places.push_back (x);
    for (const double x : { 0.999999999, -0.999999999, 1.5, -1.5, 2.5, -2.5, 8388607.5, 16383.75, -0.5, 1e9, -1e9,
                            std::nextafter (2147483648.0, 0.0), std::nextafter (-2147483649.0, 0.0) })
        places.push_back (x);
    for (int k = -1000; k <= 1000; ++k)
        places.push_back (k * 2147.4836471); // fractions all over the range
    const auto x = forLanes (shuffled (places), count);
    std::vector<int32_t> truncations (x.size());
    TypeParam::truncations (x.data(), truncations.data(), (int) x.size());
    Differences truncatedDifferences ("truncated", count, "(int32_t) x");
    for (size_t v = 0; v < x.size(); ++v)
        truncatedDifferences.compare (v, truncations[v], (int32_t) x[v], [&] { return shown (x[v]); });
    EXPECT_TRUE (truncatedDifferences.none());

    std::vector<int32_t> integers;
    for (const uint32_t bits : awkwardIntegers)
        integers.push_back ((int32_t) bits);
    const auto i = forLanes (integers, count);
    std::vector<double> doubles (i.size());
    TypeParam::toDoubles (i.data(), doubles.data(), (int) i.size());
    Differences toDoubleDifferences ("toDouble", count, "(double) i");
    for (size_t v = 0; v < i.size(); ++v)
        toDoubleDifferences.compare (v, doubles[v], (double) i[v], [&] { return shown (i[v]); });
    EXPECT_TRUE (toDoubleDifferences.none());
}

TYPED_TEST (PlaceTypeVocabulary, ToFloatRoundsOnceAsACastToFloatDoes)
{
    // Every kind of double, every 2^48th bit pattern, and about every kind of float: the doubles halfway to the
    // next float up, and either side of halfway, where a second rounding would show.
    std::vector<double> places = awkwardPlaces();
    for (uint64_t bits = 0; bits < (uint64_t) 1 << 16; ++bits)
        places.push_back (doubleOf (bits << 48 | bits));
    for (const float f : awkwardAndSpread (1u << 20))
    {
        const float up = std::nextafter (f, std::numeric_limits<float>::infinity());
        if (! std::isfinite (f) || ! std::isfinite (up))
            continue;
        const double halfway = (double) f + ((double) up - (double) f) / 2.0;
        for (const double x : { halfway, std::nextafter (halfway, -1e300), std::nextafter (halfway, 1e300) })
            places.push_back (x);
    }
    const int count = TypeParam::count;
    const auto x = forLanes (shuffled (places), count);
    asTheyComeAndFlushed (
        [&] (const char* when)
        {
            std::vector<float> out (x.size());
            TypeParam::toFloats (x.data(), out.data(), (int) x.size());
            Differences d (std::string ("toFloat") + when, count, "(float) x");
            for (size_t v = 0; v < x.size(); ++v)
                d.compare (v, out[v], (float) x[v], [&] { return shown (x[v]); });
            EXPECT_TRUE (d.none());
        });
}

TYPED_TEST (PlaceTypeVocabulary, SampleArithmeticAndOnlyWhereAreThoseOfFloat)
{
    using A = SampleArithmetic;
    struct Operation
    {
        A op;
        const char* name;
        float (*floatForm) (float, float);
        bool commutes;
    };
    const Operation operations[] = {
        { A::plus, "samples' operator+", [] (float a, float b) { return a + b; }, true },
        { A::minus, "samples' operator-", [] (float a, float b) { return a - b; }, false },
        { A::times, "samples' operator*", [] (float a, float b) { return a * b; }, true },
    };
    const int count = TypeParam::count;
    const auto p = everyPair (awkwardValues(), count);
    const size_t n = p.a.size();
    asTheyComeAndFlushed (
        [&] (const char* when)
        {
            for (const auto& operation : operations)
            {
                std::vector<float> out (n);
                TypeParam::sampleArithmetic (operation.op, p.a.data(), p.b.data(), out.data(), (int) n);
                Differences d (std::string (operation.name) + when, count);
                for (size_t v = 0; v < n; ++v)
                    d.compare (
                        v, out[v],
                        heldTo (operation.floatForm (p.a[v], p.b[v]), out[v], p.a[v], p.b[v], operation.commutes),
                        [&] { return shown (p.a[v], p.b[v]); });
                EXPECT_TRUE (d.none());
            }
        });

    // The place's condition over the sample beside it.
    const auto x = forLanes (awkwardAndSpread (1u << 20), count);
    const auto c = conditions (x.size(), 9);
    std::vector<float> out (x.size());
    TypeParam::onlyWheres (c.get(), x.data(), out.data(), (int) x.size());
    Differences d ("onlyWhere", count, "condition ? x : +0");
    for (size_t v = 0; v < x.size(); ++v)
        d.compare (v, out[v], c[v] ? x[v] : 0.0f, [&] { return shown (c[v], x[v]); });
    EXPECT_TRUE (d.none());
}

TYPED_TEST (PlaceTypeVocabulary, NeighboursAtReadsEachLanesOwnRowWhereTheConditionHolds)
{
    // Rows of 2 to 41 samples of every kind, each lane its own row at its own index, every index with a sample
    // after it; where a lane's condition fails it reads +0 (one voice reads only where its condition holds).
    const int count = TypeParam::count;
    const auto values = awkwardValues();
    std::vector<std::vector<float>> rows;
    for (const size_t length : { 2u, 3u, 7u, 16u, 41u })
    {
        std::vector<float> row;
        for (size_t k = 0; k < length; ++k)
            row.push_back (values[(rows.size() * 11 + k) % values.size()]);
        rows.push_back (row);
    }
    struct Case
    {
        size_t row;
        int32_t index;
    };
    std::vector<Case> cases;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k + 1 < rows[r].size(); ++k)
            cases.push_back ({ r, (int32_t) k });
    cases = forLanes (shuffled (cases), count);
    const size_t n = cases.size();
    const auto where = readConditions (n, count, 10);
    std::vector<const float*> row (n);
    std::vector<int32_t> index (n);
    for (size_t v = 0; v < n; ++v)
    {
        row[v] = rows[cases[v].row].data();
        index[v] = unseen (cases[v].index);
    }
    std::vector<float> here (n), after (n);
    TypeParam::neighbours (row.data(), index.data(), where.get(), here.data(), after.data(), (int) n);
    Differences hereDifferences ("neighboursAt's sample", count, "the row's"),
        afterDifferences ("neighboursAt's next sample", count, "the row's");
    for (size_t v = 0; v < n; ++v)
    {
        const auto inputs = [&]
        { return "row " + std::to_string (cases[v].row) + ", index " + shown (index[v]) + ", " + shown (where[v]); };
        const size_t i = (size_t) index[v];
        hereDifferences.compare (v, here[v], where[v] ? row[v][i] : 0.0f, inputs);
        afterDifferences.compare (v, after[v], where[v] ? row[v][i + 1] : 0.0f, inputs);
    }
    EXPECT_TRUE (hereDifferences.none());
    EXPECT_TRUE (afterDifferences.none());
}

// What the double lanes alone have: their places moved in and out, the halves of the eight float lanes their
// samples go into, and the reader they make.
using EightLanePlaces = OperationsOf<PlaceOperations<avx2::DoubleLanes>>;

TEST_F (EightLanePlaces, BroadcastLoadStoreAndTheHalvesMoveEachValueToItsOwnLane)
{
    using Ops = PlaceOperations<avx2::DoubleLanes>;
    const auto places = forLanes (awkwardPlaces(), Ops::count);
    Differences broadcastDifferences ("DoubleLanes (value)", Ops::count),
        loadDifferences ("DoubleLanes load then store", Ops::count);
    for (size_t at = 0; at < places.size(); at += (size_t) Ops::count)
    {
        const double* in = places.data() + at;
        double broadcast[4], stored[4];
        Ops::broadcast (in[0], broadcast);
        Ops::loadThenStore (in, stored);
        for (size_t i = 0; i < (size_t) Ops::count; ++i)
        {
            broadcastDifferences.compare (i, broadcast[i], in[0], [&] { return shown (in[0]); });
            loadDifferences.compare (i, stored[i], in[i], [&] { return shown (in[i]); });
        }
    }
    EXPECT_TRUE (broadcastDifferences.none());
    EXPECT_TRUE (loadDifferences.none());

    const auto values = forLanes (awkwardValues(), 8);
    Differences joinedDifferences ("ofLowHalf then setHighHalf", 8), highDifferences ("setHighHalf", 8);
    for (size_t at = 0; at < values.size(); at += 8)
    {
        const float *low = values.data() + at, *high = low + 4;
        float start[8], joined[8], highSet[8];
        for (size_t i = 0; i < 8; ++i)
            start[i] = values[(at + 8 + i * 3) % values.size()];
        Ops::halves (low, high, start, joined, highSet);
        for (size_t i = 0; i < 8; ++i)
        {
            const auto inputs = [&] { return shown (low[i % 4], high[i % 4]); };
            joinedDifferences.compare (i, joined[i], i < 4 ? low[i] : high[i - 4], inputs);
            highDifferences.compare (i, highSet[i], i < 4 ? start[i] : high[i - 4],
                                     [&] { return shown (start[i], high[i % 4]); });
        }
    }
    EXPECT_TRUE (joinedDifferences.none());
    EXPECT_TRUE (highDifferences.none());
}

TEST_F (EightLanePlaces, RecordingReaderReadsAndStepsEachLaneAsItsVoicesOwnReader)
{
    // Recordings of 2 to 40 samples, each lane reading its own with a step and loop of its own, from places inside,
    // at 0 and -0, at and beside the last, negative, beyond, infinite and NaN (where a lane must read nothing: its
    // index is anything) and about the loop's end; from each, 48 steps on, round the loop. Every at and next of
    // each lane against its voice's own reader (double places, one recording's address).
    using Lanes = PlaceOperations<avx2::DoubleLanes>;
    using OneVoice = PlaceOperations<double>;
    const auto kinds = awkwardKinds();
    std::vector<std::vector<float>> recordings;
    for (const size_t length : { 2u, 5u, 11u, 40u })
    {
        // An infinity or a NaN now and then, never two side by side.
        std::vector<float> recording;
        for (size_t k = 0; k < length; ++k)
            recording.push_back (k % 5 == 3 ? kinds.nonFinite[(recordings.size() + k) % kinds.nonFinite.size()]
                                            : kinds.finite[(recordings.size() * 7 + k) % kinds.finite.size()]);
        recordings.push_back (recording);
    }
    struct Loop
    {
        size_t recording;
        double end, restart; // with a crossfade, the restart is past the loop's start
    };
    const Loop loops[] = {
        { 0, 1.0, 0.4 }, { 1, 4.0, 2.2 }, { 2, 9.75, 3.0999999999999996 }, { 3, 39.0, 0.0 }, { 3, 20.5, 12.25 }
    };
    const double steps[] = { 1.0, 0.7071067811865476, 0x1.fffffffffffffp0, 0.25, 3.5, 1e-9, 1.0594630943592953 };
    const double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        size_t loop;
        double step, position;
    };
    std::vector<Case> cases;
    for (size_t l = 0; l < std::size (loops); ++l)
    {
        const Loop& loop = loops[l];
        const double last = (double) recordings[loop.recording].size() - 1.0;
        for (const double step : steps)
            for (const double position : { 0.0,
                                           -0.0,
                                           0.25,
                                           0.5,
                                           0x1.fffffffffffffp-1,
                                           1.0,
                                           1.5,
                                           2.75,
                                           last - 0.5,
                                           std::nextafter (last, 0.0),
                                           last,
                                           last + 0.25,
                                           last + 1.0,
                                           -0.5,
                                           -1.0,
                                           -0x0.0000000000001p-1022,
                                           0x0.0000000000001p-1022,
                                           -1e300,
                                           1e300,
                                           infinity,
                                           -infinity,
                                           nan,
                                           doubleOf (0xfff8000000012345u),
                                           -2147483649.0,
                                           2147483648.0,
                                           0x1p40,
                                           loop.end - step,
                                           std::nextafter (loop.end - step, -infinity),
                                           loop.end - step / 2.0,
                                           std::nextafter (loop.end, 0.0),
                                           loop.end,
                                           loop.end + 0.5,
                                           loop.restart })
                cases.push_back ({ l, step, position });
    }
    cases = forLanes (shuffled (cases), Lanes::count);
    const size_t n = cases.size();
    std::vector<double> step (n), end (n), restart (n), last (n), start (n);
    std::vector<const float*> data (n);
    for (size_t v = 0; v < n; ++v)
    {
        const Loop& loop = loops[cases[v].loop];
        step[v] = unseen (cases[v].step);
        end[v] = unseen (loop.end);
        restart[v] = unseen (loop.restart);
        last[v] = unseen ((double) recordings[loop.recording].size() - 1.0);
        data[v] = recordings[loop.recording].data();
        start[v] = unseen (cases[v].position);
    }
    asTheyComeAndFlushed (
        [&] (const char* when)
        {
            Differences atDifferences (std::string ("RecordingReader::at") + when, Lanes::count, "one voice's"),
                nextDifferences (std::string ("RecordingReader::next") + when, Lanes::count, "one voice's");
            std::vector<double> lanesPlace = start, oneVoicePlace = start, lanesNext (n), oneVoiceNext (n);
            std::vector<float> lanesAt (n), oneVoiceAt (n);
            for (int k = 0; k < 48; ++k)
            {
                Lanes::readings (step.data(), end.data(), restart.data(), last.data(), data.data(), lanesPlace.data(),
                                 lanesAt.data(), lanesNext.data(), (int) n);
                OneVoice::readings (step.data(), end.data(), restart.data(), last.data(), data.data(),
                                    oneVoicePlace.data(), oneVoiceAt.data(), oneVoiceNext.data(), (int) n);
                for (size_t v = 0; v < n; ++v)
                {
                    const auto inputs = [&]
                    {
                        return "loop " + std::to_string (cases[v].loop) + ", step " + shown (step[v]) + ", from " +
                               shown (start[v]) + " " + std::to_string (k) + " steps on, at " +
                               shown (oneVoicePlace[v]);
                    };
                    atDifferences.compare (v, lanesAt[v], oneVoiceAt[v], inputs);
                    nextDifferences.compare (v, lanesNext[v], oneVoiceNext[v], inputs);
                }
                lanesPlace = lanesNext;
                oneVoicePlace = oneVoiceNext;
            }
            EXPECT_TRUE (atDifferences.none());
            EXPECT_TRUE (nextDifferences.none());
        });
}
