#include "engine/PigSynthesiser.h"

#include <algorithm>

namespace borstenspiel
{
void PigSynthesiser::prepareVoices()
{
    const juce::ScopedLock sl (lock);
    candidates.reserve ((size_t) voices.size());
    lanes.prepare (voices);
    ownVoices.clear();
    for (auto* voice : voices)
        if (auto* own = dynamic_cast<PigSynthVoice*> (voice))
            ownVoices.push_back (own);
}

void PigSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (useLanes && lanes.isReady())
        lanes.render (output, startSample, numSamples);
    else
        juce::Synthesiser::renderVoices (output, startSample, numSamples);
}

// As the framework starts a note, but the voice learns how the note is played before it starts.
void PigSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (keyPitches != nullptr && ! keyPitches->sounds (midiNoteNumber))
        return;

    const juce::ScopedLock sl (lock);
    expressions.noteStarts (midiChannel, midiNoteNumber);
    const auto expression = expressions.expressionOf (midiChannel, midiNoteNumber);

    for (auto* sound : sounds)
    {
        if (! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
            continue;

        // A note still ringing on the key (held by a pedal) stops first.
        for (auto* voice : voices)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                stopVoice (voice, 1.0f, true);

        auto* voice = findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled());
        if (auto* own = dynamic_cast<PigSynthVoice*> (voice))
            own->announceNote (midiChannel, expression);
        startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
    }
}

void PigSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    const int channel = message.getChannel();
    if (message.isPitchWheel())
    {
        lastPitchWheelValues[channel - 1] = message.getPitchWheelValue();
        expressions.pitchWheel (channel, message.getPitchWheelValue());
        expressNotesReachedFrom (channel);
    }
    else if (message.isChannelPressure())
    {
        expressions.channelPressure (channel, message.getChannelPressureValue());
        expressNotesReachedFrom (channel);
    }
    else if (message.isAftertouch())
    {
        const int key = message.getNoteNumber();
        expressions.keyPressure (channel, key, message.getAfterTouchValue());
        const juce::ScopedLock sl (lock);
        for (auto* voice : ownVoices)
            if (voice->getCurrentlyPlayingNote() == key && voice->noteChannel() == channel)
                express (*voice);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff()) // controllers 123 and 120: before the others
    {
        const auto span = expressions.actsFor (channel);
        for (int c = span.first; c <= span.last; ++c)
            allNotesOff (c, true);
    }
    else if (message.isController())
    {
        const int number = message.getControllerNumber(), value = message.getControllerValue();
        if (expressions.controller (channel, number, value))
            expressEveryNote(); // a range or a zone may have changed as well as a channel's timbre
        // Pedals and the rest: on a zone's manager channel for every channel of the zone.
        const auto span = expressions.actsFor (channel);
        for (int c = span.first; c <= span.last; ++c)
            handleController (c, number, value);
    }
    else
    {
        juce::Synthesiser::handleMidiEvent (message);
    }
}

void PigSynthesiser::expressNote (int midiChannel, int midiNoteNumber, const NoteExpression& expression)
{
    const juce::ScopedLock sl (lock);
    for (auto* voice : ownVoices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->noteChannel() == midiChannel)
            voice->express (expression);
}

void PigSynthesiser::expressNotesReachedFrom (int channel)
{
    const juce::ScopedLock sl (lock);
    for (auto* voice : ownVoices)
        if (voice->getCurrentlyPlayingNote() >= 0 && expressions.reaches (channel, voice->noteChannel()))
            express (*voice);
}

void PigSynthesiser::expressEveryNote()
{
    const juce::ScopedLock sl (lock);
    for (auto* voice : ownVoices)
        if (voice->getCurrentlyPlayingNote() >= 0)
            express (*voice);
}

// A released note on an MPE member channel keeps how it was played: the channel now belongs to the next note.
void PigSynthesiser::express (PigSynthVoice& voice)
{
    const int channel = voice.noteChannel();
    if (channel == 0 || (! voice.isKeyDown() && expressions.isMemberChannel (channel)))
        return;
    voice.express (expressions.expressionOf (channel, voice.getCurrentlyPlayingNote()));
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
