#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace borstenspiel
{
// The framework's synthesiser with a voice-stealing choice that never touches the heap: the stock one
// rebuilds its candidate list in freshly allocated storage on every steal, on the audio thread.
class PigSynthesiser : public juce::Synthesiser
{
public:
    // Reserves room for every voice added so far; call after the last addVoice.
    void reserveStealingRoom();

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    mutable std::vector<juce::SynthesiserVoice*> candidates;
};
} // namespace borstenspiel
