#pragma once

#include "voice/LaneRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace borstenspiel
{
// Renders the instrument's own voices side by side in vector lanes, four or eight at a time as the path says
// (voice/LaneVoices.h has how): this part keeps the voices, the rows they render into and which of them sound.
class VoiceLanes
{
public:
    // Takes the synthesiser's voices and a renderer for the path (allocates); the lanes are used only if every
    // voice is the instrument's own and the processor runs the path.
    void prepare (const juce::OwnedArray<juce::SynthesiserVoice>& synthesiserVoices, LanePath lanePath);

    bool isReady() const noexcept { return renderer != nullptr && ! voices.empty(); }

    // How many voices render side by side (0: none, the voices render one by one).
    int laneWidth() const noexcept { return isReady() ? renderer->laneWidth() : 0; }

    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept;

private:
    void orderByNextControlStep (int* members, int count) const noexcept;

    std::unique_ptr<LaneRenderer> renderer;
    std::vector<PigSynthVoice*> voices;
    std::vector<float> rows;          // a stretch of samples for every voice
    std::vector<int> syntheticVoices; // the sounding voices of each model, by when their next control step is due
    std::vector<int> recordedVoices;
    std::vector<int> produced; // samples each voice wrote in the current stretch
    std::vector<int> written;  // samples each voice wrote in this block
    std::vector<char> sounds;  // whether each voice sounds in this block
    std::vector<char> ended;   // whether each voice's note ended in this block
};
} // namespace borstenspiel
