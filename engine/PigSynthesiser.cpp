#include "engine/PigSynthesiser.h"

#include "engine/Parameters.h"

#include <algorithm>
#include <cmath>

namespace borstenspiel
{
void PigSynthesiser::prepareVoices()
{
    const juce::ScopedLock sl (lock);
    candidates.reserve ((size_t) voices.size());
    lanes.prepare (voices, lanePath);
    ownVoices.clear();
    for (auto* voice : voices)
        if (auto* own = dynamic_cast<PigSynthVoice*> (voice))
            ownVoices.push_back (own);
    hostNotes.assign (ownVoices.size(), HostNote {});
}

void PigSynthesiser::setLanePath (LanePath path)
{
    const juce::ScopedLock sl (lock);
    lanePath = path;
    lanes.prepare (voices, lanePath);
}

void PigSynthesiser::renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi,
                                  const HostNoteEvents& hostEvents)
{
    nextHostEvent = hostEvents.begin();
    lastHostEvent = hostEvents.end();
    renderNextBlock (output, midi, 0, output.getNumSamples());
    for (; nextHostEvent != lastHostEvent; ++nextHostEvent)
        playHostNote (*nextHostEvent);
    nextHostEvent = lastHostEvent = nullptr;
}

// The framework renders the voices from one MIDI event to the next; the host's note events inside the stretch
// split it further.
void PigSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const int end = startSample + numSamples;
    int rendered = startSample;
    for (; nextHostEvent != lastHostEvent && nextHostEvent->time < end; ++nextHostEvent)
    {
        const int time = std::max (nextHostEvent->time, rendered);
        if (time > rendered)
            renderStretch (output, rendered, time - rendered);
        rendered = position = time;
        playHostNote (*nextHostEvent);
    }
    if (end > rendered)
        renderStretch (output, rendered, end - rendered);
    position = end;
}

void PigSynthesiser::renderStretch (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (useLanes && lanes.isReady())
        lanes.render (output, startSample, numSamples);
    else
        juce::Synthesiser::renderVoices (output, startSample, numSamples);

    // The notes that died away in it, each in the sample its voice wrote last.
    for (size_t i = 0; i < hostNotes.size(); ++i)
        if (hostNotes[i].sounding && ! ownVoices[i]->isVoiceActive())
            endNote (i, ownVoices[i]->lastNoteEndSample());
    position = startSample + numSamples;
}

void PigSynthesiser::beginBlock() noexcept
{
    ends.clear();
    position = 0;
}

void PigSynthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate); // stops every note
    const juce::ScopedLock sl (lock);
    for (auto& note : hostNotes)
        note.sounding = false;
    ends.clear();
}

void PigSynthesiser::endNote (size_t voiceIndex, int sample) noexcept
{
    auto& note = hostNotes[voiceIndex];
    if (! note.sounding)
        return;
    note.sounding = false;
    ends.add (note.address, sample);
}

// A MIDI note has no id and comes on the one note port; the host counts channels from 0, MIDI from 1.
HostNoteAddress PigSynthesiser::addressOfStartingNote (int midiChannel, int midiNoteNumber) const noexcept
{
    if (startingHostNote != nullptr)
        return { startingHostNote->noteId, startingHostNote->port, startingHostNote->channel, startingHostNote->key };
    return { -1, 0, (int16_t) (midiChannel - 1), (int16_t) midiNoteNumber };
}

// As the framework starts a note, but the voice learns how the note is played before it starts.
void PigSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    if (keyPitches != nullptr && ! keyPitches->sounds (midiNoteNumber))
    {
        ends.add (addressOfStartingNote (midiChannel, midiNoteNumber), position); // a key that sounds nothing
        return;
    }

    const juce::ScopedLock sl (lock);
    expressions.noteStarts (midiChannel, midiNoteNumber);
    const auto expression = expressions.expressionOf (midiChannel, midiNoteNumber);

    for (auto* sound : sounds)
    {
        if (! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
            continue;

        // A note still ringing on the key (held by a pedal) stops first; notes the host tells apart by their ids
        // overlap instead, each stopped by its own.
        const bool overlaps = startingHostNote != nullptr && startingHostNote->noteId >= 0;
        for (auto* voice : voices)
            if (! overlaps && voice->getCurrentlyPlayingNote() == midiNoteNumber &&
                voice->isPlayingChannel (midiChannel))
                stopVoice (voice, 1.0f, true);

        auto* voice = findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled());
        if (auto* own = dynamic_cast<PigSynthVoice*> (voice))
        {
            own->announceNote (midiChannel, expression);
            // A note still sounding on the voice is taken for this one and ends here; the new note starts without
            // what the host expressed on it.
            const auto index = (size_t) (std::find (ownVoices.begin(), ownVoices.end(), own) - ownVoices.begin());
            if (index < hostNotes.size())
            {
                endNote (index, position);
                hostNotes[index] = HostNote { addressOfStartingNote (midiChannel, midiNoteNumber), {}, true };
            }
        }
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
        for (size_t i = 0; i < ownVoices.size(); ++i)
            if (ownVoices[i]->getCurrentlyPlayingNote() == key && ownVoices[i]->noteChannel() == channel)
                express (i);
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

void PigSynthesiser::playHostNote (const HostNoteEvent& event)
{
    using Kind = HostNoteEvent::Kind;
    // The host counts channels from 0, MIDI from 1.
    const int channel = event.channel + 1;
    const float velocity = (float) std::clamp (event.value, 0.0, 1.0);

    if (event.kind == Kind::start)
    {
        if (event.channel < 0 || event.channel >= 16 || event.key < 0 || event.key > 127)
            return; // a start must name its note
        startingHostNote = &event;
        noteOn (channel, event.key, velocity);
        startingHostNote = nullptr;
        return;
    }

    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < ownVoices.size(); ++i)
    {
        auto* voice = ownVoices[i];
        const int key = voice->getCurrentlyPlayingNote();
        if (key < 0 || ! event.matches (hostNotes[i].address.id, voice->noteChannel() - 1, key))
            continue;
        if (event.kind == Kind::stop && voice->isKeyDown())
        {
            // This note alone, as MIDI's note-off stops one (a pedal may still hold it): another on the same key
            // may be one the host tells apart by its id.
            voice->setKeyDown (false);
            if (! (voice->isSustainPedalDown() || voice->isSostenutoPedalDown()))
                stopVoice (voice, velocity, true);
        }
        else if (event.kind == Kind::choke)
            stopVoice (voice, velocity, false), endNote (i, position);
        else if (event.kind == Kind::express)
            expressAsHostAsks (hostNotes[i], event), express (i);
        else if (event.kind == Kind::modulate)
            modulateAsHostAsks (*voice, event);
    }
}

// In the parameter's own units, within its range with the knob and the modulation of every note; "Lautstärke" as the
// note's own level.
void PigSynthesiser::modulateAsHostAsks (PigSynthVoice& voice, const HostNoteEvent& event) noexcept
{
    if (event.parameter >= Parameters::all.size() || ! std::isfinite (event.value))
        return;
    const auto& parameter = *Parameters::all[event.parameter];
    const auto amount = (float) event.value;
    if (&parameter == &Parameters::gain)
        voice.modulateLevel (amount, parameter.range.start, parameter.range.end);
    else if (parameter.perNote && parameter.field != nullptr)
        voice.modulateKnob (parameter.field, amount, parameter.range.start, parameter.range.end);
}

// CLAP's ranges: tuning -120..120 semitones, pressure 0..1, brightness 0..1 around 0.5, volume 0..4.
void PigSynthesiser::expressAsHostAsks (HostNote& note, const HostNoteEvent& event)
{
    using Expression = HostNoteEvent::Expression;
    if (! std::isfinite (event.value))
        return;
    const auto value = (float) event.value;
    switch (event.expression)
    {
        case Expression::tuning:
            note.expression.bend = std::clamp (value, -120.0f, 120.0f);
            break;
        case Expression::pressure:
            note.expression.pressure = std::clamp (value, 0.0f, 1.0f);
            break;
        case Expression::brightness:
            note.expression.timbre = std::clamp (2.0f * value - 1.0f, -1.0f, 1.0f);
            break;
        case Expression::volume:
            note.expression.volume = std::clamp (value, 0.0f, NoteExpression::loudestVolume);
            break;
    }
}

void PigSynthesiser::expressNotesReachedFrom (int channel)
{
    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < ownVoices.size(); ++i)
        if (ownVoices[i]->getCurrentlyPlayingNote() >= 0 && expressions.reaches (channel, ownVoices[i]->noteChannel()))
            express (i);
}

void PigSynthesiser::expressEveryNote()
{
    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < ownVoices.size(); ++i)
        if (ownVoices[i]->getCurrentlyPlayingNote() >= 0)
            express (i);
}

// A released note on an MPE member channel keeps how MIDI played it: the channel now belongs to the next note.
// The host's own expressions go on reaching it.
void PigSynthesiser::express (size_t voiceIndex)
{
    auto& voice = *ownVoices[voiceIndex];
    const int channel = voice.noteChannel();
    if (channel == 0)
        return;
    const bool midiFrozen = ! voice.isKeyDown() && expressions.isMemberChannel (channel);
    const auto played =
        midiFrozen ? voice.playedExpression() : expressions.expressionOf (channel, voice.getCurrentlyPlayingNote());
    voice.express (played, withHostExpression (played, hostNotes[voiceIndex].expression));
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
