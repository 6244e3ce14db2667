#include "voice/VoiceLanes.h"

#include <cstdlib>
#include <cstring>

namespace borstenspiel
{
LaneRenderer::~LaneRenderer() = default;

bool processorRunsEightLanes() noexcept
{
    // The compiler's own check also asks whether the operating system saves the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

LanePath lanePathAtStartUp()
{
    static const LanePath path = []
    {
        const char* forced = std::getenv ("BORSTENSPIEL_FORCE_SSE2");
        const bool forceFour = forced != nullptr && forced[0] != '\0' && std::strcmp (forced, "0") != 0;
        return ! forceFour && processorRunsEightLanes() ? LanePath::eight : LanePath::four;
    }();
    return path;
}

const char* describe (LanePath path) noexcept
{
    return path == LanePath::eight ? "AVX2, eight lanes" : "SSE2, four lanes";
}

std::unique_ptr<LaneRenderer> makeLaneRenderer (LanePath path)
{
    if (path == LanePath::eight)
        return std::unique_ptr<LaneRenderer> (processorRunsEightLanes() ? avx2::newLaneRenderer() : nullptr);
    return std::unique_ptr<LaneRenderer> (sse2::newLaneRenderer());
}

void VoiceLanes::prepare (const juce::OwnedArray<juce::SynthesiserVoice>& synthesiserVoices, LanePath lanePath)
{
    voices.clear();
    for (auto* voice : synthesiserVoices)
    {
        auto* own = dynamic_cast<PigSynthVoice*> (voice);
        if (own == nullptr)
        {
            voices.clear();
            break;
        }
        voices.push_back (own);
    }
    const size_t count = voices.size();
    rows.assign (count * (size_t) LaneWork::stretch, 0.0f);
    syntheticVoices.assign (count, 0);
    recordedVoices.assign (count, 0);
    produced.assign (count, 0);
    written.assign (count, 0);
    sounds.assign (count, 0);
    ended.assign (count, 0);
    renderer = makeLaneRenderer (lanePath);
    if (renderer != nullptr)
        renderer->prepare ((int) count);
}

// Voices whose control steps fall on the same sample share a group where they can, so that a group stops for
// fewer steps and takes more of them at once; notes struck on different samples step on different ones. The
// voices are still added to the output in the synthesiser's order, so the order of the groups changes no sample.
void VoiceLanes::orderByNextControlStep (int* members, int count) const noexcept
{
    const auto nextStep = [this] (int v) { return voices[(size_t) v]->activeCore().samplesBeforeControlStep(); };
    for (int i = 1; i < count; ++i) // stable and without allocating: a few dozen voices at most
    {
        const int v = members[i];
        const int key = nextStep (v);
        int j = i;
        for (; j > 0 && nextStep (members[j - 1]) > key; --j)
            members[j] = members[j - 1];
        members[j] = v;
    }
}

void VoiceLanes::render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    if (output.getNumChannels() < 1 || ! isReady())
        return;

    int syntheticCount = 0, recordedCount = 0;
    for (int v = 0; v < (int) voices.size(); ++v)
    {
        auto& voice = *voices[(size_t) v];
        const auto& core = voice.activeCore();
        sounds[(size_t) v] = core.active ? 1 : 0;
        ended[(size_t) v] = 0;
        produced[(size_t) v] = 0;
        written[(size_t) v] = 0;
        if (! core.active)
            continue;
        if (voice.usesRecordedModel())
            recordedVoices[(size_t) recordedCount++] = v;
        else
            syntheticVoices[(size_t) syntheticCount++] = v;
        voice.followSettings();
    }
    if (syntheticCount + recordedCount == 0)
        return;
    orderByNextControlStep (syntheticVoices.data(), syntheticCount);
    orderByNextControlStep (recordedVoices.data(), recordedCount);

    const LaneWork work { voices.data(),  (int) voices.size(),   syntheticVoices.data(),
                          syntheticCount, recordedVoices.data(), recordedCount,
                          sounds.data(),  rows.data(),           produced.data(),
                          written.data(), ended.data() };
    float* left = output.getWritePointer (0) + startSample;
    float* right = output.getNumChannels() > 1 ? output.getWritePointer (1) + startSample : nullptr;
    renderer->render (work, left, right, numSamples);

    // A note ended in the last sample it wrote, where its envelope ran out.
    for (size_t v = 0; v < voices.size(); ++v)
        if (ended[v] != 0)
            voices[v]->endNoteAt (startSample + written[v] - 1);
}
} // namespace borstenspiel
