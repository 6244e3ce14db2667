#include "support/Audio.h"
#include "support/ToneModel.h"
#include "support/VoiceRig.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace borstenspiel;

namespace
{
struct SingleVoice
{
    VoiceSettings settings;
    PigSynthVoice voice { &settings };

    SingleVoice() { voice.setCurrentPlaybackSampleRate (48000.0); }

    void start (int note, int wheel = 8192) { voice.startNote (note, 1.0f, nullptr, wheel); }
};
} // namespace

TEST (Voice, CallFollowsTheChoiceOrTheKey)
{
    SingleVoice v;
    const struct
    {
        int call, note, expected;
    } cases[] = { { 0, 0, 1 },   { 0, 47, 1 }, { 0, 48, 2 }, { 0, 71, 2 },  { 0, 72, 3 }, { 0, 127, 3 },
                  { 1, 100, 1 }, { 1, 10, 1 }, { 2, 10, 2 }, { 2, 120, 2 }, { 3, 30, 3 }, { 3, 60, 3 } };

    for (const auto& c : cases)
    {
        v.settings.call = Call (c.call);
        v.start (c.note);
        EXPECT_EQ ((int) v.voice.syntheticModel().call, c.expected) << "call " << c.call << " note " << c.note;
    }
}

TEST (Voice, EveryNoteOfAVoiceGetsItsOwnSeed)
{
    SingleVoice v;
    v.start (60);
    EXPECT_EQ (v.voice.activeCore().seed, 0x9E3779B1u + 61u);
    v.start (60);
    EXPECT_EQ (v.voice.activeCore().seed, (uint32_t) (61u + 2u * 0x9E3779B1u));
    v.start (10);
    EXPECT_EQ (v.voice.activeCore().seed, (uint32_t) (11u + 3u * 0x9E3779B1u));
    EXPECT_EQ (v.voice.notesStarted(), 3);
}

TEST (Voice, AZeroSeedIsReplaced)
{
    // Find the note count at which key 0 would give seed 0: (1 + m * k) = 0 mod 2^32.
    uint32_t inverse = 0x9E3779B1u; // Newton's iteration for the inverse of an odd number mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 0x9E3779B1u * inverse;
    ASSERT_EQ (0x9E3779B1u * inverse, 1u);
    const uint32_t k = (uint32_t) 0 - inverse;
    ASSERT_EQ ((uint32_t) (1u + 0x9E3779B1u * k), 0u);

    EXPECT_EQ (VoiceFrame::noteSeed (0, (int32_t) (k - 1u)), 0x9E3779B9u);
    EXPECT_EQ (VoiceFrame::noteSeed (1, (int32_t) (k - 1u)), 1u);
}

TEST (Voice, RecordingsPlayOnlyWhenAskedForAndAllThreeAreThere)
{
    const float samples[4] = {};
    const auto playable = [&] { return CallSample { samples, 4, 48000.0f, 261.63f, 0.0f, 0.0f }; };

    const struct
    {
        bool asked;
        int loaded; // how many of the three calls have data
        bool expected;
    } cases[] = { { true, 3, true }, { true, 2, false }, { true, 0, false }, { false, 3, false } };

    for (const auto& c : cases)
    {
        SingleVoice v;
        v.settings.useRecordings = c.asked;
        for (int i = 0; i < c.loaded; ++i)
            v.settings.calls[(size_t) i] = playable();
        v.start (60);
        EXPECT_EQ (v.voice.usesRecordedModel(), c.expected) << c.asked << " " << c.loaded;
        EXPECT_TRUE (v.voice.activeCore().active);
        EXPECT_FALSE ((c.expected ? v.voice.syntheticModel().core : v.voice.recordedModel().core).active);
    }

    // Zero samples counts as missing.
    SingleVoice v;
    v.settings.useRecordings = true;
    for (auto& call : v.settings.calls)
        call = playable();
    v.settings.calls[1].numSamples = 0;
    v.start (60);
    EXPECT_FALSE (v.voice.usesRecordedModel());
}

TEST (Voice, PitchWheelSpansTwoSemitones)
{
    SingleVoice v;
    v.start (60, 0);
    EXPECT_FLOAT_EQ (v.voice.activeCore().heard.bend, -2.0f);
    v.voice.pitchWheelMoved (8192);
    EXPECT_FLOAT_EQ (v.voice.activeCore().heard.bend, 0.0f);
    v.voice.pitchWheelMoved (16383);
    EXPECT_NEAR (v.voice.activeCore().heard.bend, 1.99976f, 1.0e-5f);
    EXPECT_FLOAT_EQ (v.voice.recordedModel().core.heard.bend, v.voice.syntheticModel().core.heard.bend);
}

TEST (Voice, VelocityIsClampedAndARateOfZeroIsNeverUsed)
{
    VoiceSettings settings;
    PigSynthVoice voice (&settings);
    voice.setCurrentPlaybackSampleRate (0.0); // as a synthesiser that was never prepared tells it
    voice.startNote (60, 3.0f, nullptr, 8192);
    EXPECT_FLOAT_EQ (voice.activeCore().velocity, 1.0f);
    EXPECT_FLOAT_EQ (voice.activeCore().sampleRate, 44100.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    voice.renderNextBlock (buffer, 0, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));

    voice.setCurrentPlaybackSampleRate (-1.0);
    EXPECT_FLOAT_EQ (voice.syntheticModel().core.sampleRate, 44100.0f);
}

namespace
{
// Renders one tone note on a fresh voice into a buffer of the given width and returns its channels.
std::vector<std::vector<float>> renderKey (int note, int channels)
{
    VoiceRig<ToneVoice> rig (1, 48000.0, channels);
    rig.block (2048, { { 0, on (note) } });
    return rig.rendered;
}
} // namespace

TEST (Voice, KeysArePlacedAcrossTheStereoField)
{
    const struct
    {
        int note;
        float left, right;
    } cases[] = { { 60, 0.42f, 0.42f },      { 12, 0.5182f, 0.2902f },  { 0, 0.5182f, 0.2902f },
                  { 108, 0.2902f, 0.5182f }, { 127, 0.2902f, 0.5182f }, { 84, 0.35849f, 0.47358f } };

    for (const auto& c : cases)
    {
        const auto mono = renderKey (c.note, 1)[0]; // one channel gets the sample times 0.42
        const auto stereo = renderKey (c.note, 2);
        int compared = 0;
        for (size_t i = 0; i < mono.size(); ++i)
        {
            if (std::abs (mono[i]) < 1.0e-3f)
                continue;
            ASSERT_NEAR (stereo[0][i] / mono[i] * 0.42f, c.left, 2.0e-4f) << "key " << c.note;
            ASSERT_NEAR (stereo[1][i] / mono[i] * 0.42f, c.right, 2.0e-4f) << "key " << c.note;
            ++compared;
        }
        EXPECT_GT (compared, 1000);
    }
}

TEST (Voice, ChannelsBeyondTheSecondAreNeverTouched)
{
    VoiceRig<ToneVoice> rig (1, 48000.0, 3);
    rig.buffer.setSize (3, 512);
    rig.midi.addEvent (on (60), 0);
    for (int i = 0; i < 512; ++i)
        rig.buffer.setSample (2, i, 7.0f);
    rig.synth.renderNextBlock (rig.buffer, rig.midi, 0, 512);
    EXPECT_GT (rig.buffer.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (rig.buffer.getMagnitude (2, 0, 512), 7.0f);
    EXPECT_EQ (rig.buffer.findMinMax (2, 0, 512).getStart(), 7.0f);
}

TEST (Voice, StoppingWithoutTailOffSilencesAndFreesAtOnce)
{
    VoiceRig<ToneVoice> rig (1);
    rig.block (4800, { { 0, on (60) } });
    ASSERT_EQ (rig.activeVoices(), 1);

    rig.block (100);
    rig.synth.allNotesOff (0, false);
    EXPECT_EQ (rig.activeVoices(), 0);
    rig.block (412);
    const auto& left = rig.channel (0);
    EXPECT_GT (Audio::peak (left, 4800, 4900), 0.01f);
    EXPECT_EQ (Audio::peak (left, 4900), 0.0f);
}

TEST (Voice, ReleaseFallsToFivePercentInTheReleaseTimeThenFreesTheVoice)
{
    for (const float release : { 0.18f, 1.0f })
    {
        SCOPED_TRACE (release);
        VoiceRig<ToneVoice> rig (1);
        rig.settings.release = release;
        rig.block (16, { { 0, on (96) } });
        rig.run (24000, 16);
        const size_t releasedAt = rig.channel (0).size();
        const double held = Audio::rms (rig.channel (0), releasedAt - 4800, releasedAt);

        rig.block (16, { { 0, off (96) } });
        int freedAfter = 16;
        while (rig.activeVoices() > 0 && freedAfter < 48000 * 4)
        {
            rig.block (16);
            freedAfter += 16;
        }

        const size_t at = releasedAt + (size_t) (release * 48000.0f);
        const double level = Audio::rms (rig.channel (0), at - 240, at + 240) / held;
        EXPECT_NEAR (level, std::exp (-3.0), 0.004);

        // Free once the envelope is below 1e-4: ln (1e4) time constants of release / 3.
        const double expectedSeconds = std::log (1.0e4) * release / 3.0;
        EXPECT_NEAR (freedAfter / 48000.0, expectedSeconds, 0.003);
        EXPECT_EQ (Audio::peak (rig.channel (0), releasedAt + (size_t) freedAfter), 0.0f);
    }
}

namespace
{
struct Gaps
{
    std::vector<double> starts, ends; // seconds where the level falls below and climbs back over half
};

Gaps findGaps (const std::vector<float>& samples, double sampleRate)
{
    const size_t window = (size_t) (sampleRate * 0.001);
    const auto env = Audio::rmsEnvelope (samples, window);
    const double steady = Audio::median (env); // most of the time the call sounds
    Gaps gaps;
    bool loud = false;
    for (size_t i = 0; i < env.size(); ++i)
    {
        const bool nowLoud = env[i] > 0.5 * steady;
        if (loud && ! nowLoud)
            gaps.starts.push_back ((double) (i * window) / sampleRate);
        if (! loud && nowLoud && ! gaps.starts.empty())
            gaps.ends.push_back ((double) (i * window) / sampleRate);
        loud = nowLoud;
    }
    return gaps;
}
} // namespace

TEST (Voice, BreathCutsTheCallIntoBurstsWithAGapAtTheEndOfEach)
{
    VoiceRig<ToneVoice> rig (1);
    rig.settings.breath = 1.0f;
    rig.block (256, { { 0, on (96) } });
    rig.run (48000 * 4);

    const auto gaps = findGaps (rig.channel (0), 48000.0);
    ASSERT_GE (gaps.starts.size(), 10u);
    ASSERT_GE (gaps.ends.size(), gaps.starts.size() - 1);

    for (size_t i = 1; i < gaps.starts.size(); ++i)
    {
        const double burst = gaps.starts[i] - gaps.starts[i - 1];
        EXPECT_GE (burst, 0.264 - 0.003) << i;
        EXPECT_LE (burst, 0.336 + 0.003) << i;
        const double gap = gaps.ends[i - 1] - gaps.starts[i - 1];
        const double nextBurst = gaps.ends[i - 1] - (i >= 2 ? gaps.ends[i - 2] : 0.0);
        if (i >= 2)
        {
            EXPECT_NEAR (gap / nextBurst, 0.18, 0.02) << i;
        }
    }
}

TEST (Voice, WithoutBreathTheCallHoldsUntilReleased)
{
    VoiceRig<ToneVoice> rig (1);
    rig.block (256, { { 0, on (96) } });
    rig.run (48000 * 3);
    const auto env = Audio::rmsEnvelope (rig.channel (0), 480);
    const double steady = Audio::median (env);
    for (size_t i = 2; i < env.size(); ++i)
        ASSERT_GT (env[i], 0.95 * steady) << i;
    EXPECT_EQ (rig.activeVoices(), 1);
}

TEST (Voice, ReleasingDuringTheBreathGapLetsTheTailBeHeard)
{
    VoiceRig<ToneVoice> rig (1);
    rig.settings.breath = 1.0f;
    rig.block (16, { { 0, on (96) } });
    const float firstBurst = rig.voice (0).activeCore().burstLength;
    rig.run ((int) (firstBurst * 0.95f * 48000.0f), 16);
    const size_t releasedAt = rig.channel (0).size();
    const double inGap = Audio::rms (rig.channel (0), releasedAt - 240, releasedAt);

    rig.block (16, { { 0, off (96) } });
    rig.run (2400, 16);
    const double inTail = Audio::rms (rig.channel (0), releasedAt + 1200, releasedAt + 2400);
    EXPECT_GT (inTail, 3.0 * inGap);
}

TEST (Voice, TheThirtyThirdNoteStealsTheOldestUnprotectedVoice)
{
    VoiceRig<ToneVoice> rig (32);
    for (int note = 40; note < 72; ++note)
        rig.block (16, { { 0, on (note) } });
    ASSERT_EQ (rig.activeVoices(), 32);

    rig.block (16, { { 0, on (72) } });
    EXPECT_EQ (rig.activeVoices(), 32);
    EXPECT_EQ (rig.voicesPlaying (72), 1);
    EXPECT_EQ (rig.voicesPlaying (41), 0); // the oldest apart from the protected lowest note
    EXPECT_EQ (rig.voicesPlaying (40), 1);
    EXPECT_EQ (rig.voicesPlaying (71), 1);
}

namespace
{
// A voice that holds its note until told to stop at once, or until the test ends it.
struct HoldingVoice : juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool allowTailOff) override
    {
        if (! allowTailOff)
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void finish() { clearCurrentNote(); }
};

template<class Synth>
struct StealingSubject
{
    Synth synth;
    explicit StealingSubject (int voices)
    {
        for (int i = 0; i < voices; ++i)
            synth.addVoice (new HoldingVoice());
        synth.addSound (new PigSound());
        synth.setNoteStealingEnabled (true);
        synth.setCurrentPlaybackSampleRate (48000.0);
    }

    std::vector<int> notes() const
    {
        std::vector<int> n;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());
        return n;
    }
};
} // namespace

TEST (Voice, StealingChoosesExactlyAsTheStockSynthesiserDoes)
{
    StealingSubject<juce::Synthesiser> stock (8);
    StealingSubject<PigSynthesiser> ours (8);
    ours.synth.prepareVoices();
    std::mt19937 rng (7);

    for (int step = 0; step < 20000; ++step)
    {
        const int channel = 1 + (int) (rng() % 2);
        const int note = 36 + (int) (rng() % 24);
        const auto kind = rng() % 10;
        for (auto* synth : { &stock.synth, static_cast<juce::Synthesiser*> (&ours.synth) })
        {
            if (kind < 5)
                synth->noteOn (channel, note, 0.8f);
            else if (kind < 8)
                synth->noteOff (channel, note, 0.0f, true);
            else if (kind == 8)
                synth->handleSustainPedal (channel, (step / 7) % 2 == 0);
            else
                static_cast<HoldingVoice*> (synth->getVoice (note % 8))->finish();
        }
        ASSERT_EQ (ours.notes(), stock.notes()) << "step " << step;
    }
}
