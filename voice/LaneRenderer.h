#pragma once

#include "voice/PigSynthVoice.h"

#include <memory>

namespace borstenspiel
{
// What the lanes work on in one block: the synthesiser's voices and the storage they write into, which
// VoiceLanes owns.
struct LaneWork
{
    static constexpr int stretch = 256; // samples rendered before the rows are mixed

    PigSynthVoice* const* voices;
    int voiceCount;
    const int* syntheticVoices; // the sounding voices of each model, by when their next control step is due
    int syntheticCount;
    const int* recordedVoices;
    int recordedCount;
    const char* sounds; // whether each voice sounds in this block
    float* rows;        // a stretch of samples for every voice
    int* produced;      // samples each voice wrote in the current stretch
    int* written;       // samples each voice wrote in this block so far: where its note ended, once it has
    char* ended;        // whether each voice's note ended in this block
};

// Renders the instrument's voices side by side, as many as a vector register has lanes: one for each
// instruction set, each compiled in a translation unit of its own.
class LaneRenderer
{
public:
    virtual ~LaneRenderer();

    virtual int laneWidth() const noexcept = 0;

    // Room for the given number of voices (allocates).
    virtual void prepare (int voiceCount) = 0;

    // numSamples of every sounding voice, added to the output voice by voice in the synthesiser's order.
    virtual void render (const LaneWork& work, float* left, float* right, int numSamples) noexcept = 0;
};

// The two ways of rendering voices in lanes: four in SSE2 registers, which every x86-64 processor has, and eight
// in AVX2 registers. Both sound bit for bit the same as the voices rendered one by one.
enum class LanePath
{
    four,
    eight
};

// Whether this processor (and its operating system) can run the eight lanes.
bool processorRunsEightLanes() noexcept;

// The path every synthesiser takes unless told otherwise, decided once when first asked: eight lanes where the
// processor runs them, four otherwise, or four wherever the environment variable BORSTENSPIEL_FORCE_SSE2 is set
// (to anything but 0 or nothing).
LanePath lanePathAtStartUp();

// "AVX2, eight lanes" or "SSE2, four lanes".
const char* describe (LanePath path) noexcept;

// A renderer for the path; the eight lanes only where the processor runs them, else null (allocates).
std::unique_ptr<LaneRenderer> makeLaneRenderer (LanePath path);

namespace sse2
{
LaneRenderer* newLaneRenderer();
}
namespace avx2
{
LaneRenderer* newLaneRenderer();
}
} // namespace borstenspiel
