#pragma once

#include "voice/Call.h"
#include "voice/NoteModulation.h"
#include "voice/PigSound.h"
#include "voice/VoiceCore.h"
#include "voice/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace borstenspiel
{
// What every voice does whatever model sounds: call choice, seed, stereo placement, the control-rate
// clock and the end of a note.
namespace VoiceFrame
{
// A different random stream for every note a voice starts, and for every key.
inline uint32_t noteSeed (int note, int32_t notesStartedBefore) noexcept
{
    const uint32_t seed = (uint32_t) (note + 1) + 0x9E3779B1u * (uint32_t) (notesStartedBefore + 1);
    return seed == 0 ? 0x9E3779B9u : seed;
}

// Pitch wheel position (0..16383) to semitones, +-2.
inline float bendSemitones (int wheelPosition) noexcept
{
    return (float) (wheelPosition - 8192) * (1.0f / 8192.0f) * 2.0f;
}

struct StereoGains
{
    float left, right;
};

// Constant-power placement from the key: low keys lean left, high keys right.
inline StereoGains stereoGainsForKey (int note) noexcept
{
    const float p = std::clamp ((float) (note - 60) / 48.0f, -1.0f, 1.0f);
    const float theta = (1.0f + 0.35f * p) * 3.14159265358979f / 4.0f;
    const float scale = std::sqrt (2.0f) * 0.42f;
    return { std::cos (theta) * scale, std::sin (theta) * scale };
}

// Renders one model, which follows the knobs as they are set now, into [start, end) of the given channels. Returns
// the sample the note ended in (its last), or -1 while it sounds on; the samples after its last one are left
// untouched.
template<class Model>
int render (Model& model, float* left, float* right, int start, int end, StereoGains gains) noexcept
{
    auto& core = model.core;

    // Runs of samples between control steps; a run stops early in the sample that ends the note.
    float run[VoiceCore::controlInterval];
    for (int i = start; i < end;)
    {
        if (core.controlStepDue())
        {
            model.updateControls();
            core.restartControlClock();
        }

        const int produced = model.renderRun (run, std::min (end - i, core.samplesBeforeControlStep()));
        core.advanceControlClock (produced);

        if (right != nullptr)
        {
            for (int k = 0; k < produced; ++k)
            {
                left[i + k] += run[k] * gains.left;
                right[i + k] += run[k] * gains.right;
            }
        }
        else
        {
            for (int k = 0; k < produced; ++k)
                left[i + k] += run[k] * 0.42f;
        }
        i += produced;

        if (! core.active)
            return i - 1;
    }
    return -1;
}
} // namespace VoiceFrame

template<class Lanes>
class LaneVoices;
class VoiceLanes;

// One sounding key. Owns both sound models and plays each note with exactly one of them: the recorded
// model when the recordings are asked for and all three are loaded, the synthetic one otherwise.
//
// A model provides: a VoiceCore named core; startNote (const NoteStart&); updateControls(), run every
// 16 samples; renderRun (float* out, int n), which writes up to n finished samples (each through
// core.finishSample) and returns how many, fewer only when the note ended.
template<class SyntheticModel, class RecordedModel>
class PigVoiceFrame : public juce::SynthesiserVoice
{
public:
    explicit PigVoiceFrame (const VoiceSettings* settingsToRead)
        : settings (settingsToRead)
    {
    }

    bool canPlaySound (juce::SynthesiserSound* sound) override { return dynamic_cast<PigSound*> (sound) != nullptr; }

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override
    {
        const auto& s = *settings;
        const auto& calls = s.calls;
        synthetic.core.active = false;
        recorded.core.active = false;

        NoteStart start;
        start.seed = VoiceFrame::noteSeed (midiNoteNumber, noteCounter);
        ++noteCounter;
        start.call = callForNote (s.call, midiNoteNumber);

        // A note that varies, and every natural call, draws from a stream no other note has, whichever voice
        // plays it: how it differs from the last, and which take it plays. Other notes sound as they always did.
        const bool natural = s.style == PlayingStyle::natural;
        Xorshift32 variety;
        if (s.variety != nullptr && (natural || s.vary > 0.0f))
        {
            variety.state = s.variety->nextSeed (midiNoteNumber);
            start.seed ^= variety.nextBits();
            if (start.seed == 0)
                start.seed = 0x9E3779B9u;
            start.variation = NoteVariation::draw (s.vary, natural, variety);
        }
        // The natural style plays a whole take of the call from the recordings, and a natural call of its own from
        // the synthetic pig; a recorded note without a take plays as in the tuned style.
        const CallSample* take =
            natural && s.useRecordings ? chooseTake (s, midiNoteNumber, start.call, variety) : nullptr;
        start.natural = natural && (take != nullptr || ! s.useRecordings);
        useRecorded = take != nullptr ||
                      (s.useRecordings && calls[0].isPlayable() && calls[1].isPlayable() && calls[2].isPlayable());

        // A voice that has never been given a rate keeps the one it had rather than divide by zero.
        const double rate = getSampleRate();
        start.sampleRate = rate > 0.0 ? (float) rate : activeCore().sampleRate;
        start.note = midiNoteNumber;
        start.pitch = s.keyPitches != nullptr ? s.keyPitches->pitchOf (midiNoteNumber) : (float) midiNoteNumber;
        start.velocity = std::clamp (velocity, 0.0f, 1.0f);
        // As the synthesiser announced the note; a note nobody announced bends with the wheel's two semitones.
        if (announced)
            start.expression = announcedExpression;
        else
            start.expression.bend = VoiceFrame::bendSemitones (pitchWheelPosition);
        channel = announced ? announcedChannel : 0;
        playedByMidi = start.expression;
        announced = false;
        start.modWheel = s.modWheel;
        start.parameters = s;
        modulation.clear(); // what a host modulated on the voice's last note is not this one's
        start.callSample = take != nullptr ? take : &calls[(size_t) recordingIndex (start.call)];

        if (useRecorded)
            recorded.startNote (start);
        else
            synthetic.startNote (start);

        const auto gains = VoiceFrame::stereoGainsForKey (midiNoteNumber);
        panLeft = gains.left;
        panRight = gains.right;
    }

    void stopNote (float, bool allowTailOff) override
    {
        if (allowTailOff)
        {
            synthetic.core.releasing = true;
            recorded.core.releasing = true;
            return;
        }
        synthetic.core.active = false;
        recorded.core.active = false;
        clearCurrentNote();
    }

    void pitchWheelMoved (int newPitchWheelValue) override
    {
        const float bend = VoiceFrame::bendSemitones (newPitchWheelValue);
        synthetic.core.played.bend = synthetic.core.heard.bend = bend;
        recorded.core.played.bend = recorded.core.heard.bend = bend;
    }

    // The channel and expression the next note started on this voice begins with, told just before it starts.
    void announceNote (int midiChannel, const NoteExpression& expression) noexcept
    {
        announced = true;
        announcedChannel = midiChannel;
        announcedExpression = expression;
    }

    // How the sounding note is played now.
    void express (const NoteExpression& expression) noexcept { express (expression, expression); }

    // How MIDI plays the sounding note now, and how it sounds with what the host adds to that.
    void express (const NoteExpression& played, const NoteExpression& sounding) noexcept
    {
        playedByMidi = played;
        synthetic.core.express (sounding);
        recorded.core.express (sounding);
    }

    // How MIDI played the note when it was last told.
    const NoteExpression& playedExpression() const noexcept { return playedByMidi; }

    // The MIDI channel of the note as announced (0: not announced).
    int noteChannel() const noexcept { return channel; }

    // The mod wheel reaches the voices through the settings record, not per voice.
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override
    {
        if (! activeCore().active || output.getNumChannels() < 1)
            return;

        float* left = output.getWritePointer (0);
        float* right = output.getNumChannels() > 1 ? output.getWritePointer (1) : nullptr;
        const int end = startSample + numSamples;
        const VoiceFrame::StereoGains gains { panLeft, panRight };

        followSettings();
        const int ended = useRecorded ? VoiceFrame::render (recorded, left, right, startSample, end, gains)
                                      : VoiceFrame::render (synthetic, left, right, startSample, end, gains);
        if (ended >= 0)
            endNoteAt (ended);
    }

    using juce::SynthesiserVoice::renderNextBlock;

    void setCurrentPlaybackSampleRate (double newRate) override
    {
        juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
        if (newRate > 0.0)
        {
            synthetic.core.sampleRate = (float) newRate;
            recorded.core.sampleRate = (float) newRate;
        }
    }

    // The sounding model takes the knobs as they stand, with what a host modulates on its note alone, as it does at
    // the start of every block it renders.
    void followSettings() noexcept
    {
        auto& core = useRecorded ? recorded.core : synthetic.core;
        if (modulation.empty()) // most notes
        {
            core.followSettings (*settings);
            return;
        }
        SoundParameters set = *settings;
        modulation.applyTo (set);
        core.followSettings (set, settings->modWheel);
    }

    // What a host modulates on the sounding note alone, from the next block it renders on; forgotten when the voice
    // starts its next note.
    void modulateKnob (float SoundParameters::*knob, float offset, float lowest, float highest) noexcept
    {
        modulation.setKnob (knob, offset, lowest, highest);
    }
    void modulateLevel (float decibels, float lowest, float highest) noexcept
    {
        modulation.setLevel (decibels, lowest, highest);
    }

    // Read access for inspection; the synthesiser drives everything else.
    bool usesRecordedModel() const noexcept { return useRecorded; }
    const VoiceCore& activeCore() const noexcept { return useRecorded ? recorded.core : synthetic.core; }
    const SyntheticModel& syntheticModel() const noexcept { return synthetic; }
    const RecordedModel& recordedModel() const noexcept { return recorded; }
    int32_t notesStarted() const noexcept { return noteCounter; }
    // The sample of the output, as the last render counted it, in which the voice's last note died away (its last
    // sample); -1 before any did. A note stopped at once ends where it was stopped, which only its stopper knows.
    int lastNoteEndSample() const noexcept { return lastNoteEnd; }
    VoiceFrame::StereoGains stereoGains() const noexcept { return { panLeft, panRight }; }

private:
    // One of the call's takes for this key, never the one it played last while there is another; none if the call
    // has no playable take.
    static const CallSample* chooseTake (const VoiceSettings& s, int note, Call call, Xorshift32& random) noexcept
    {
        const auto& takes = s.takes[(size_t) recordingIndex (call)];
        if (takes.takes == nullptr || takes.count <= 0)
            return nullptr;
        const int chosen = s.variety != nullptr ? s.variety->chooseTake (note, call, takes.count, random) : 0;
        const CallSample& take = takes.takes[chosen];
        return take.isPlayable() ? &take : nullptr;
    }

    // The note died away in that sample of the render.
    void endNoteAt (int sample) noexcept
    {
        lastNoteEnd = sample;
        clearCurrentNote();
    }

    template<class Lanes>
    friend class LaneVoices; // renders the models several voices at a time
    friend class VoiceLanes; // ends their notes

    const VoiceSettings* settings;
    SyntheticModel synthetic;
    RecordedModel recorded;
    bool useRecorded = false;
    int32_t noteCounter = 0;
    int lastNoteEnd = -1;
    float panLeft = 0.42f;
    float panRight = 0.42f;
    int channel = 0;
    bool announced = false;
    int announcedChannel = 0;
    NoteExpression announcedExpression;
    NoteExpression playedByMidi;
    NoteModulation modulation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PigVoiceFrame)
};
} // namespace borstenspiel
