// The voices four at a time in SSE2 registers, which every x86-64 processor has.

#include "voice/FourLanes.h"
#include "voice/LaneVoices.h"

namespace borstenspiel::sse2
{
LaneRenderer* newLaneRenderer()
{
    return new LaneVoices<FloatLanes>();
}
} // namespace borstenspiel::sse2
