#include "engine/PigSynthesiser.h"

#include <algorithm>

namespace borstenspiel
{
void PigSynthesiser::prepareVoices()
{
    const juce::ScopedLock sl (lock);
    candidates.reserve ((size_t) voices.size());
    lanes.prepare (voices);
}

void PigSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (useLanes && lanes.isReady())
        lanes.render (output, startSample, numSamples);
    else
        juce::Synthesiser::renderVoices (output, startSample, numSamples);
}

void PigSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (keyPitches == nullptr || keyPitches->sounds (midiNoteNumber))
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
}

// The same choice as the framework's: re-use the oldest notes first, protect the lowest and the highest
// held notes (sustained or not, but not released), in the same order of preference.
juce::SynthesiserVoice* PigSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                          int midiNoteNumber) const
{
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    candidates.clear(); // keeps its reserved capacity

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        candidates.push_back (voice); // within the reserved room

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (candidates.begin(), candidates.end(),
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b)
               { return a->wasStartedBefore (*b); });

    // With a single held note, that note is the low one.
    if (top == low)
        top = nullptr;

    for (auto* voice : candidates)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;

    for (auto* voice : candidates)
        if (voice != low && voice != top && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : candidates)
        if (voice != low && voice != top && ! voice->isKeyDown())
            return voice;

    for (auto* voice : candidates)
        if (voice != low && voice != top)
            return voice;

    return top != nullptr ? top : low;
}
} // namespace borstenspiel
