#pragma once

#include "voice/VoiceLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace borstenspiel
{
// The framework's synthesiser with a voice-stealing choice that never touches the heap (the stock one
// rebuilds its candidate list in freshly allocated storage on every steal, on the audio thread), rendering
// the instrument's own voices four at a time in vector lanes.
class PigSynthesiser : public juce::Synthesiser
{
public:
    // Reserves room for stealing among every voice added so far and groups them for the lanes; call after the
    // last addVoice.
    void prepareVoices();

    // Whether the instrument's own voices render in lanes (the default) or one by one, as every other voice
    // does; both sound bit for bit the same.
    void setRenderingInLanes (bool shouldUseLanes) noexcept { useLanes = shouldUseLanes; }

    // The tuning notes start in (none: 12-tone equal temperament). Keys it leaves unmapped take no voice.
    void setKeyPitches (const KeyPitches* pitches) noexcept { keyPitches = pitches; }
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

protected:
    void renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    mutable std::vector<juce::SynthesiserVoice*> candidates;
    VoiceLanes lanes;
    bool useLanes = true;
    const KeyPitches* keyPitches = nullptr;
};
} // namespace borstenspiel
