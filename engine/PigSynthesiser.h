#pragma once

#include "engine/EndedNotes.h"
#include "engine/ExpressionChannels.h"
#include "engine/HostNoteEvents.h"
#include "voice/VoiceLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace borstenspiel
{
// The framework's synthesiser with a voice-stealing choice that never touches the heap (the stock one
// rebuilds its candidate list in freshly allocated storage on every steal, on the audio thread), rendering
// the instrument's own voices side by side in vector lanes: eight at a time where the processor has AVX2, four
// otherwise.
class PigSynthesiser : public juce::Synthesiser
{
public:
    // Reserves room for stealing among every voice added so far and groups them for the lanes; call after the
    // last addVoice.
    void prepareVoices();

    // Whether the instrument's own voices render in lanes (the default) or one by one, as every other voice
    // does; both sound bit for bit the same.
    void setRenderingInLanes (bool shouldUseLanes) noexcept { useLanes = shouldUseLanes; }

    // Which lanes they render in (lanePathAtStartUp() unless told otherwise; allocates). Eight lanes on a
    // processor without AVX2 leave the voices one by one.
    void setLanePath (LanePath path);

    // How many voices render side by side now (0: one by one).
    int laneWidth() const noexcept { return useLanes ? lanes.laneWidth() : 0; }

    // The tuning notes start in (none: 12-tone equal temperament). Keys it leaves unmapped take no voice.
    void setKeyPitches (const KeyPitches* pitches) noexcept { keyPitches = pitches; }
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    // The channels' bend ranges, MPE zones, pressure and timbre as the MIDI so far has set them.
    const ExpressionChannels& expressionChannels() const noexcept { return expressions; }

    // A note event in the host's own dialect: a start remembers the host's note id with the voice, stops,
    // expressions and modulations reach the notes they match. A host's expressions add to what MIDI plays
    // (withHostExpression) and its modulations to the knobs; both stay with the note until it ends, and a note
    // started by MIDI has none until the host sends some.
    void playHostNote (const HostNoteEvent& event);

    // A block with the MIDI in it and the host's note events, each played at its sample among the MIDI, and
    // every MIDI event handled once; host events at or beyond the block's end come after the rest.
    void renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, const HostNoteEvents& hostEvents);

    // Every note that starts ends once: where its voice dies away, is choked or is taken for another note, or at
    // once where it takes no voice. A block's ends count from its first sample, in time order, until the next
    // block begins; notes still sounding when the rate changes end with it unannounced, as a host expects.
    void beginBlock() noexcept;
    const EndedNotes& endedNotes() const noexcept { return ends; }
    void forgetEndedNotes() noexcept { ends.clear(); }
    void setCurrentPlaybackSampleRate (double newRate) override;

protected:
    void renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

    // Bends, pressure, controllers and RPNs reach the notes through the channels' expression; a zone's
    // manager channel speaks for every channel of its zone.
    void handleMidiEvent (const juce::MidiMessage& message) override;

private:
    mutable std::vector<juce::SynthesiserVoice*> candidates;
    VoiceLanes lanes;
    bool useLanes = true;
    LanePath lanePath = lanePathAtStartUp();
    const KeyPitches* keyPitches = nullptr;
    ExpressionChannels expressions;
    std::vector<PigSynthVoice*> ownVoices; // the voices that are the instrument's own, in the synthesiser's order

    // What the host knows each of ownVoices' notes by, what it expresses on it, and whether it sounds still.
    struct HostNote
    {
        HostNoteAddress address;
        NoteExpression expression;
        bool sounding = false;
    };
    std::vector<HostNote> hostNotes;
    const HostNoteEvent* startingHostNote = nullptr; // the host's start of the note noteOn starts now, if any
    EndedNotes ends;
    const HostNoteEvent* nextHostEvent = nullptr; // the host's events renderBlock has still to play
    const HostNoteEvent* lastHostEvent = nullptr;
    void renderStretch (juce::AudioBuffer<float>& output, int startSample, int numSamples);
    int position = 0; // the sample of the block rendering has reached, where an event takes effect

    HostNoteAddress addressOfStartingNote (int midiChannel, int midiNoteNumber) const noexcept;
    void endNote (size_t voiceIndex, int sample) noexcept;

    // Tells every sounding note that a message on the channel reaches how it is played now.
    void expressNotesReachedFrom (int channel);
    void expressEveryNote();
    void express (size_t voiceIndex);
    void expressAsHostAsks (HostNote& note, const HostNoteEvent& event);
    static void modulateAsHostAsks (PigSynthVoice& voice, const HostNoteEvent& event) noexcept;
};
} // namespace borstenspiel
