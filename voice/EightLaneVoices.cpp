// The voices eight at a time in AVX2 registers. This file alone is compiled for AVX2, and only where the
// processor says it has AVX2 is its code run. Everything it defines carries the instruction set's name (its lane
// type or namespace); what it calls of the shared code is compiled elsewhere for every processor
// (tools/check-instruction-sets.sh holds the built objects and programs to that).

#include "voice/EightLaneReading.h"
#include "voice/EightLanes.h"
#include "voice/LaneVoices.h"

namespace borstenspiel::avx2
{
LaneRenderer* newLaneRenderer()
{
    return new LaneVoices<FloatLanes>();
}
} // namespace borstenspiel::avx2
