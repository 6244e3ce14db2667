#include "support/HeldNote.h"
#include "support/Pitch.h"
#include "support/SoundsTheSame.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

#include <functional>

using namespace borstenspiel;

namespace
{
using PlainPigVoice = PigVoiceFrame<PlainSyntheticPig, RecordedPig>;

void steady (VoiceSettings& s)
{
    s.rough = 0.0f;
    s.breath = 0.0f;
}

// The call's own vibrato cycle: measuring over whole cycles cancels it.
double vibratoPeriod (int callType)
{
    return callType == 3 ? 1.0 / 5.5 : 1.0 / 4.2;
}

// Mean pitch over whole vibrato cycles, well after the call's contour has settled.
double settledFrequency (const std::vector<float>& audio, double nominalHz, int callType, double sampleRate = rate)
{
    const double span = vibratoPeriod (callType) * (callType == 3 ? 11.0 : 10.0);
    return Pitch::meanFrequency (audio, sampleRate, nominalHz, 0.7, 0.7 + span);
}

int callForKey (int key)
{
    return key < 48 ? 1 : (key < 72 ? 2 : 3);
}
} // namespace

TEST (SyntheticPig, EveryKeyFrom24To108SoundsAtItsPitchWithinThreeCents)
{
    for (int key = 24; key <= 108; key += 3)
    {
        HeldNote n;
        n.key = key;
        n.seconds = 3.2;
        n.configure = steady;
        const auto audio = render (n);
        const double hz = settledFrequency (audio, Pitch::keyHz (key), callForKey (key));
        EXPECT_NEAR (Pitch::cents (hz, Pitch::keyHz (key)), 0.0, 3.0) << "key " << key;
    }
}

TEST (SyntheticPig, WithTheDefaultRoughnessEveryCallStaysWithinTenCents)
{
    for (int key : { 24, 40, 47, 48, 60, 71, 72, 90, 108 })
    {
        HeldNote n;
        n.key = key;
        n.seconds = 3.2;
        const auto audio = render (n);
        const double hz = settledFrequency (audio, Pitch::keyHz (key), callForKey (key));
        EXPECT_NEAR (Pitch::cents (hz, Pitch::keyHz (key)), 0.0, 10.0) << "key " << key;
    }
}

TEST (SyntheticPig, ThePitchWheelBendsByUpToTwoSemitones)
{
    const struct
    {
        int wheel;
        double semitones;
    } cases[] = { { 0, -2.0 }, { 4096, -1.0 }, { 16383, 2.0 * 8191.0 / 8192.0 } };

    for (const auto& c : cases)
    {
        HeldNote n;
        n.key = 60;
        n.wheel = c.wheel;
        n.seconds = 3.2;
        n.configure = steady;
        const double expected = Pitch::keyHz (60 + c.semitones);
        const double hz = settledFrequency (render (n), expected, 2);
        EXPECT_NEAR (Pitch::cents (hz, expected), 0.0, 3.0) << "wheel " << c.wheel;
    }
}

TEST (SyntheticPig, TheModWheelAddsVibratoOfNineTenthsOfASemitoneFromTheStart)
{
    // An oink at key 69 with rough 0: its contour has settled after 0.25 s, before its own vibrato fades in.
    HeldNote n;
    n.key = 69;
    n.seconds = 0.75;
    n.configure = [] (VoiceSettings& s)
    {
        steady (s);
        s.modWheel = 1.0f;
    };
    const auto withWheel = render (n);

    n.configure = steady;
    const auto without = render (n);

    auto swing = [] (const std::vector<float>& audio, double from, double to)
    { return Pitch::semitoneRange (audio, rate, 440.0, 300.0, 600.0, from, to); };

    // Between 0.25 s and 0.5 s the call's own vibrato is at most a quarter of its 0.08 semitones.
    const auto [low, high] = swing (withWheel, 0.25, 0.25 + 1.0 / 4.2);
    EXPECT_NEAR (high, 0.9, 0.08);
    EXPECT_NEAR (low, -0.9, 0.08);

    const auto [plainLow, plainHigh] = swing (without, 0.25, 0.25 + 1.0 / 4.2);
    EXPECT_LT (plainHigh - plainLow, 0.1);
}

TEST (SyntheticPig, EachCallHasItsPitchContour)
{
    // Spike 0.6, velocity 1: the grunt starts 2.2 semitones above and falls with 70 ms, the oink starts
    // 3.3 below and rises with 50 ms, the squeal scoops up from 10 below with 54 ms (plus a small overshoot).
    const struct
    {
        int call;
        const char* name;
        std::function<double (double)> expected; // semitones off the note, t seconds into the call
    } calls[] = {
        { 1, "grunt", [] (double t) { return 2.2 * std::exp (-t / 0.07); } },
        { 2, "oink", [] (double t) { return -3.3 * std::exp (-t / 0.05); } },
        { 3, "squeal",
          [] (double t)
          { return 0.36 * (1.0 - std::exp (-t / 0.02)) * std::exp (-t / 0.12) - 10.0 * std::exp (-t / 0.054); } },
    };

    for (const auto& c : calls)
    {
        HeldNote n;
        n.key = 76;
        n.seconds = 0.4;
        n.configure = [&] (VoiceSettings& s)
        {
            steady (s);
            s.call = Call (c.call);
        };
        const auto audio = render (n);

        for (double t : { 0.012, 0.03, 0.06, 0.1, 0.16, 0.25 })
        {
            const double hz = Pitch::frameFrequency (audio, (size_t) samplesFor (t), rate, 250.0, 1500.0);
            EXPECT_NEAR (Pitch::semitonesBetween (hz, Pitch::keyHz (76)), c.expected (t),
                         0.05 + 0.015 * std::abs (c.expected (t)))
                << c.name << " at " << t << " s";
        }
    }
}

TEST (SyntheticPig, ByAgeTheKeyPicksTheCallHeardInItsContour)
{
    // 40 ms into the call: a grunt is still about 1.2 semitones above the note, an oink 1.5 below, a squeal
    // more than 4 below.
    const struct
    {
        int key;
        const char* call;
        double low, high; // semitones off the note
    } cases[] = { { 40, "grunt", 0.8, 1.7 },  { 47, "grunt", 0.8, 1.7 },    { 48, "oink", -2.0, -1.0 },
                  { 71, "oink", -2.0, -1.0 }, { 72, "squeal", -5.5, -3.5 }, { 90, "squeal", -5.5, -3.5 } };

    for (const auto& c : cases)
    {
        HeldNote n;
        n.key = c.key;
        n.seconds = 0.2;
        n.configure = steady; // "Nach Alter"
        const auto audio = render (n);
        const double nominal = Pitch::keyHz (c.key);
        const double hz = Pitch::frameFrequency (audio, (size_t) samplesFor (0.04), rate, nominal / 2.0, nominal * 1.5);
        const double offset = Pitch::semitonesBetween (hz, nominal);
        EXPECT_GT (offset, c.low) << "key " << c.key << " should " << c.call;
        EXPECT_LT (offset, c.high) << "key " << c.key << " should " << c.call;
    }
}

TEST (SyntheticPig, EveryBreathBurstRestartsTheContourAfterAnAudibleGap)
{
    HeldNote n;
    n.key = 76;
    n.seconds = 1.8;
    n.configure = [] (VoiceSettings& s)
    {
        steady (s);
        s.call = Call::grunt;
        s.breath = 1.0f; // bursts of 0.264 .. 0.336 s
    };
    const auto audio = render (n);

    // Burst starts: where the level comes back after a gap.
    const size_t window = 240; // 5 ms
    const auto env = Audio::rmsEnvelope (audio, window);
    const double loud = Audio::median (env);
    std::vector<size_t> starts;
    bool inGap = false;
    for (size_t i = 0; i < env.size(); ++i)
    {
        if (env[i] < loud * 0.03)
            inGap = true;
        else if (inGap && env[i] > loud * 0.3 && (i * window + (size_t) samplesFor (0.25)) < audio.size())
        {
            starts.push_back (i * window);
            inGap = false;
        }
    }
    ASSERT_GE (starts.size(), 3u) << "gaps at least 30 dB down between bursts";

    for (size_t start : starts)
    {
        // The grunt falls again from above the note in every burst.
        const double early = Pitch::semitonesBetween (
            Pitch::frameFrequency (audio, start + (size_t) samplesFor (0.02), rate, 250.0, 1500.0), Pitch::keyHz (76));
        const double late = Pitch::semitonesBetween (
            Pitch::frameFrequency (audio, start + (size_t) samplesFor (0.2), rate, 250.0, 1500.0), Pitch::keyHz (76));
        EXPECT_GT (early, 1.0) << "burst at " << start;
        EXPECT_NEAR (late, 0.0, 0.25) << "burst at " << start;
    }
}

TEST (SyntheticPig, ReleaseDropsThePitch)
{
    // During release the pitch falls by (1 - level) times 0.5 semitones (grunt, oink) or 1 + 3 x spike (squeal).
    const struct
    {
        int call;
        double fullDrop;
    } cases[] = { { 1, 0.5 }, { 2, 0.5 }, { 3, 2.8 } };

    for (const auto& c : cases)
    {
        HeldNote n;
        n.key = 76;
        n.seconds = 2.0;
        n.releaseAfter = 1.0;
        n.configure = [&] (VoiceSettings& s)
        {
            steady (s);
            s.call = Call (c.call);
            s.release = 2.0f;
        };
        const auto audio = render (n);
        for (double after : { 0.3, 0.6, 0.9 })
        {
            const double remaining = std::exp (-after * 3.0 / 2.0);
            const double hz = Pitch::frameFrequency (audio, (size_t) samplesFor (1.0 + after), rate, 250.0, 1500.0);
            EXPECT_NEAR (Pitch::semitonesBetween (hz, Pitch::keyHz (76)), -c.fullDrop * (1.0 - remaining), 0.12)
                << "call " << c.call << ", " << after << " s into the release";
        }
    }
}

TEST (SyntheticPig, TheSameMidiRendersTheSameAudioAndEveryNoteItsOwn)
{
    HeldNote n;
    n.key = 60;
    n.seconds = 0.5;
    EXPECT_EQ (render (n), render (n));

    // Two notes on one key in one voice get different seeds, so they differ.
    VoiceRig<PigSynthVoice> rig (1, rate, 1);
    rig.block (4800, { { 0, on (60) } });
    rig.block (10, { { 0, off (60) } });
    rig.run (48000); // long enough for the release to end
    ASSERT_FALSE (rig.voice (0).isVoiceActive());
    const auto first = rig.channel (0);
    rig.rendered[0].clear();
    rig.block (4800, { { 0, on (60) } });
    const std::vector<float> second (rig.channel (0).begin(), rig.channel (0).begin() + 4800);
    const std::vector<float> firstStart (first.begin(), first.begin() + 4800);
    EXPECT_NE (firstStart, second);
    EXPECT_GT (Audio::rms (second, 2400, 4800), 0.02);
}

TEST (SyntheticPig, OverLongNotesTheShippedArithmeticSoundsTheSameAsThePlainForm)
{
    // Sample for sample the two forms differ now and then: their oscillators stay in step, a rounding apart,
    // but where one is just under 0.35 of the cycle (where the breath noise drops to 0.45) and the other just
    // over, one breath noise sample differs, and the filters ring with it for a few milliseconds. So the
    // opening is compared sample by sample, the rest by what is heard.
    const struct
    {
        int key;
        float velocity;
        float rough, spike, age, snout, breath;
        int call;
        double sampleRate, seconds, releaseAfter; // negative: held to the end
    } cases[] = {
        { 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.2f, 1, rate, 10.6, 10.0 },
        { 12, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, rate, 10.0, -1.0 },
        { 24, 1.0f, 0.35f, 0.6f, 0.0f, 0.5f, 0.0f, 0, rate, 10.6, 10.0 },
        { 36, 0.4f, 0.35f, 0.6f, -1.0f, 0.5f, 0.1f, 0, rate, 10.0, -1.0 },
        { 47, 0.7f, 0.35f, 0.6f, 0.5f, 0.5f, 0.3f, 0, 44100.0, 10.0, -1.0 },
        { 60, 0.8f, 1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 0, rate, 10.6, 10.0 },
        { 72, 0.6f, 0.35f, 0.6f, 0.0f, 0.5f, 0.6f, 0, rate, 10.0, -1.0 },
        { 84, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, rate, 10.0, -1.0 },
        { 95, 1.0f, 0.35f, 0.6f, 0.0f, 0.5f, 0.0f, 1, rate, 10.6, 10.0 },
        { 100, 1.0f, 1.0f, 0.6f, 0.0f, 0.5f, 0.5f, 0, 44100.0, 10.0, -1.0 },
        { 108, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, rate, 10.6, 10.0 },
        { 115, 1.0f, 0.35f, 0.6f, 0.0f, 0.5f, 0.0f, 0, rate, 10.0, -1.0 },
        { 123, 1.0f, 0.35f, 0.6f, 0.0f, 0.5f, 0.0f, 0, rate, 10.0, -1.0 },
        { 127, 1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 2, rate, 10.6, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("key " + std::to_string (c.key) + " at " + std::to_string ((int) c.sampleRate) + " Hz");
        HeldNote n;
        n.key = c.key;
        n.velocity = c.velocity;
        n.sampleRate = c.sampleRate;
        n.seconds = c.seconds;
        n.releaseAfter = c.releaseAfter;
        n.configure = [&] (VoiceSettings& s)
        {
            s.rough = c.rough;
            s.spike = c.spike;
            s.age = c.age;
            s.snout = c.snout;
            s.breath = c.breath;
            s.call = Call (c.call);
        };
        const auto shipped = render<PigSynthVoice> (n);
        const auto plain = render<PlainPigVoice> (n);
        ASSERT_EQ (shipped.size(), plain.size());
        const auto difference =
            compareSounds (shipped, plain, c.sampleRate, comparingAround (Pitch::keyHz (c.key), c.sampleRate));
        EXPECT_TRUE (soundsTheSame (difference)) << difference;
        EXPECT_GE (difference.pitchFrames, 50) << difference; // a second of frames at least: the pitch was heard
        EXPECT_GT (Audio::peak (plain), 0.1f);
    }
}

TEST (SyntheticPig, ExtremeKeysAgesBendsAndRatesStayFiniteAndBounded)
{
    for (double sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (int key : { 0, 127 })
            for (float age : { -1.0f, 1.0f })
                for (int wheel : { 0, 16383 })
                {
                    HeldNote n;
                    n.key = key;
                    n.wheel = wheel;
                    n.sampleRate = sampleRate;
                    n.seconds = 0.4;
                    n.releaseAfter = 0.3;
                    n.configure = [&] (VoiceSettings& s)
                    {
                        s.age = age;
                        s.rough = 1.0f;
                        s.spike = 1.0f;
                        s.snout = 1.0f;
                        s.breath = 0.5f;
                        s.modWheel = 1.0f;
                        s.release = 0.01f;
                    };
                    const auto audio = render (n);
                    bool finite = true;
                    for (float v : audio)
                        finite = finite && std::isfinite (v);
                    EXPECT_TRUE (finite) << sampleRate << " Hz, key " << key << ", age " << age;
                    EXPECT_LT (Audio::peak (audio), 1.0f) << sampleRate << " Hz, key " << key << ", age " << age;
                }
}
