// The lane operations of tests/support/LaneOperations.h for the eight AVX2 lanes, made here alone: this file is
// compiled for AVX2 as voice/EightLaneVoices.cpp is, and defines nothing but the classes for avx2::FloatLanes and
// avx2::DoubleLanes, whose names say so. The tests that call them (tests/LaneOperationTests.cpp) are compiled for every
// processor and skip them where AVX2 is missing.

#include "voice/EightLanes.h"

#include "support/LaneOperations.h"

namespace borstenspiel
{
static_assert (laneCount<avx2::FloatLanes> == avx2::FloatLanes::count);
static_assert (laneCount<avx2::DoubleLanes> == avx2::DoubleLanes::count);

template struct FloatFormOperations<avx2::FloatLanes>;
template struct LaneOperations<avx2::FloatLanes>;
template struct PlaceOperations<avx2::DoubleLanes>;
} // namespace borstenspiel
