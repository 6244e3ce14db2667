#include "support/HeldNote.h"
#include "support/Pitch.h"
#include "support/Recordings.h"
#include "support/Render.h"
#include "support/SoundsTheSame.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

using namespace borstenspiel;

namespace
{
using PlainRecordedVoice = PigVoiceFrame<SyntheticPig, PlainRecordedPig>;

// The recording as directly as the voice plays it: no tuned part, no presence peak, the least drive.
void untuned (VoiceSettings& s)
{
    s.tune = 0.0f;
    s.snout = 0.0f;
    s.rough = 0.0f;
    s.spike = 0.0f;
    s.breath = 0.0f;
}

std::function<void (VoiceSettings&)> shippedCall (int call, float tune)
{
    return [call, tune] (VoiceSettings& s)
    {
        s.useRecordings = true;
        s.calls = Recordings::shippedCalls();
        s.call = Call (call);
        s.tune = tune;
        s.breath = 0.0f;
    };
}

// The pitch a note is mostly heard at: the key's when the tuned part has half or more of it, otherwise the
// recording's, played at the key's clamped ratio and transposed by the age.
double heardHz (int call, int key, float tune, float age)
{
    if (tune >= 0.5f)
        return Pitch::keyHz (key);
    const auto& recording = Recordings::shippedCalls()[(size_t) recordingIndex (callForNote (Call (call), key))];
    const double ratio = std::clamp (Pitch::keyHz (key) / recording.rootHz, 0.25, 1.8);
    return recording.rootHz * ratio * std::pow (2.0, -0.5 * age);
}

// The largest step from one sample to the next in [from, to).
float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

// A recorded note rendered one sample at a time, with the moments at which the read position jumped back to
// the loop.
struct LoopedNote
{
    std::vector<float> audio;
    std::vector<size_t> wraps;
    double crossfade = 0.0, readStep = 0.0;
};

LoopedNote renderWatchingTheLoop (const std::function<void (VoiceSettings&)>& configure, int key, double seconds)
{
    VoiceRig<PigSynthVoice> rig (1, rate, 1);
    configure (rig.settings);
    rig.block (1, { { 0, on (key) } });
    LoopedNote note;
    double last = 0.0;
    for (int i = 1; i < samplesFor (seconds); ++i)
    {
        rig.block (1);
        const auto& model = rig.voice (0).recordedModel();
        if (model.readPos < last)
            note.wraps.push_back ((size_t) i);
        last = model.readPos;
        note.crossfade = model.crossfade;
        note.readStep = model.readStep;
    }
    note.audio = rig.channel (0);
    return note;
}
} // namespace

TEST (RecordedPig, UntunedTheRecordingPlaysAtTheKeysClampedRatioWhateverTheWheel)
{
    // A 1 kHz tone recorded at 96 kHz with the squeal's root of 2100 Hz: it sounds at 1 kHz times the ratio.
    const Recordings::Made tone ({ { 1000.0, 1.5 } }, 96000.0, 2100.0f, 0.28f, 1.05f);

    const struct
    {
        int key;
        float age;
        int wheel;
        double expectedHz;
    } cases[] = {
        { 60, 0.0f, 8192, 250.0 },                               // natural ratio 0.125, clamped to 0.25
        { 60, 0.0f, 16383, 250.0 },                              // the wheel bends the tuned part only
        { 60, 0.0f, 0, 250.0 },                                  //
        { 30, 0.0f, 8192, 250.0 },                               //
        { 96, 0.0f, 8192, 1000.0 * Pitch::keyHz (96) / 2100.0 }, // almost the recording's own speed
        { 120, 0.0f, 8192, 1800.0 },                             // at most 1.8
        { 60, 1.0f, 8192, 250.0 / std::sqrt (2.0) },             // a boar: half an octave down
        { 60, -1.0f, 8192, 250.0 * std::sqrt (2.0) },            // a piglet: half an octave up
        { 120, -1.0f, 8192, 1800.0 * std::sqrt (2.0) },          // the age applies after the clamp
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("key " + std::to_string (c.key) + ", age " + std::to_string (c.age) + ", wheel " +
                      std::to_string (c.wheel));
        HeldNote n;
        n.key = c.key;
        n.wheel = c.wheel;
        n.seconds = 0.4;
        n.configure = [&] (VoiceSettings& s)
        {
            tone.useFor (s);
            untuned (s);
            s.age = c.age;
        };
        const auto audio = render (n);
        EXPECT_NEAR (Pitch::cents (Pitch::meanFrequency (audio, rate, c.expectedHz, 0.05, 0.35), c.expectedHz), 0.0,
                     1.0);
    }
}

TEST (RecordedPig, FullyTunedEveryCallSoundsAtTheKeysPitchPlusTheBend)
{
    const struct
    {
        int call, key, wheel;
        double expectedKey;
    } cases[] = {
        { 1, 60, 8192, 60.0 }, { 1, 36, 8192, 36.0 }, { 2, 48, 8192, 48.0 },  { 2, 67, 8192, 67.0 },
        { 3, 84, 8192, 84.0 }, { 3, 96, 8192, 96.0 }, { 1, 60, 16383, 62.0 }, { 3, 72, 0, 70.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("call " + std::to_string (c.call) + ", key " + std::to_string (c.key) + ", wheel " +
                      std::to_string (c.wheel));
        HeldNote n;
        n.key = c.key;
        n.wheel = c.wheel;
        n.seconds = 0.8;
        n.configure = shippedCall (c.call, 1.0f);
        const auto audio = render (n);
        const double expected = Pitch::keyHz (c.expectedKey);
        EXPECT_NEAR (Pitch::cents (Pitch::meanFrequency (audio, rate, expected, 0.2, 0.7), expected), 0.0, 3.0);
    }
}

TEST (RecordedPig, UntunedTheRecordingItselfIsHeardAndFullyTunedItIsNot)
{
    // A 3 kHz tone played at its own speed: it is in the output at tune 0 and gone at tune 1, where only the
    // note's pitch and its harmonics sound.
    const Recordings::Made tone ({ { 3000.0, 1.0 } }, rate, (float) Pitch::keyHz (60), 0.2f, 0.6f);
    double level[2] {};
    for (const float tune : { 0.0f, 1.0f })
    {
        HeldNote n;
        n.seconds = 0.5;
        n.configure = [&] (VoiceSettings& s)
        {
            tone.useFor (s);
            untuned (s);
            s.tune = tune;
        };
        const auto audio = render (n);
        // The 3 kHz partial's level, read like a lock-in amplifier over 0.2 .. 0.4 s.
        std::complex<double> sum = 0.0;
        for (int i = samplesFor (0.2); i < samplesFor (0.4); ++i)
            sum += (double) audio[(size_t) i] * std::polar (1.0, -6.283185307179586 * 3000.0 * i / rate);
        level[tune > 0.5f ? 1 : 0] = 2.0 * std::abs (sum) / (double) (samplesFor (0.4) - samplesFor (0.2));
    }
    EXPECT_GT (level[0], 0.3);
    EXPECT_LT (level[1], 0.05 * level[0]) << level[1] << " against " << level[0];
}

TEST (RecordedPig, TheLoopSeamStepsNoFurtherThanTheRecordingItself)
{
    // A tone whose loop ends half a cycle out of phase with its start: joined hard, every pass would jump by
    // up to twice the amplitude, where the tone's own steps are a twentieth of it.
    const Recordings::Made tone ({ { 500.0, 1.0 } }, rate, (float) Pitch::keyHz (60), 0.2f, 0.5137f);

    const struct
    {
        const char* name;
        std::function<void (VoiceSettings&)> configure;
        int key;
    } cases[] = {
        { "tone",
          [&] (VoiceSettings& s)
          {
              tone.useFor (s);
              untuned (s);
          },
          60 },
        { "grunt", shippedCall (1, 0.0f), 60 },
        { "oink", shippedCall (2, 0.0f), 55 },
        { "squeal", shippedCall (3, 0.0f), 90 },
        { "squeal, tuned", shippedCall (3, 0.7f), 84 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto note = renderWatchingTheLoop (c.configure, c.key, 4.5);
        ASSERT_GE (note.wraps.size(), 2u);

        // Around each seam: the crossfade before the jump and a little after it.
        const auto fadeSamples = (size_t) std::ceil (note.crossfade / note.readStep);
        std::vector<bool> nearSeam (note.audio.size(), false);
        float seamStep = 0.0f;
        for (const size_t wrap : note.wraps)
        {
            const size_t from = wrap - fadeSamples - 4, to = std::min (note.audio.size(), wrap + 8);
            std::fill (nearSeam.begin() + (long) from, nearSeam.begin() + (long) to, true);
            seamStep = std::max (seamStep, largestStep (note.audio, from, to));
        }

        // The recording's own steps: everywhere else once the attack is over.
        float ownStep = 0.0f;
        for (size_t i = (size_t) samplesFor (0.02); i < note.audio.size(); ++i)
            if (! nearSeam[i] && ! nearSeam[i - 1])
                ownStep = std::max (ownStep, std::abs (note.audio[i] - note.audio[i - 1]));

        EXPECT_GT (ownStep, 0.0f);
        EXPECT_LE (seamStep, 1.5f * ownStep);
    }
}

TEST (RecordedPig, AHeldNoteLoopsWithoutEnd)
{
    for (const int call : { 1, 2, 3 })
        for (const float tune : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("call " + std::to_string (call) + ", tune " + std::to_string (tune));
            HeldNote n;
            n.key = call == 3 ? 84 : 50;
            n.seconds = 8.0;
            n.configure = shippedCall (call, tune);
            const auto audio = render (n);

            std::vector<double> levels;
            for (double t = 0.5; t + 0.5 <= n.seconds; t += 0.5)
                levels.push_back (Audio::rms (audio, (size_t) samplesFor (t), (size_t) samplesFor (t + 0.5)));
            const double typical = Audio::median (levels);
            EXPECT_GT (typical, 0.05);
            for (const double level : levels)
                EXPECT_GT (level, 0.3 * typical);
        }
}

TEST (RecordedPig, EveryBreathBurstReplaysTheRecordingFromItsStart)
{
    // 0.1 s at 400 Hz, then 1200 Hz with the loop inside: the low part is heard once a burst only if the
    // burst starts the recording again.
    const Recordings::Made marked ({ { 400.0, 0.1 }, { 1200.0, 0.6 } }, rate, (float) Pitch::keyHz (60), 0.2f, 0.6f);

    VoiceRig<PigSynthVoice> rig (1, rate, 1);
    marked.useFor (rig.settings);
    untuned (rig.settings);
    rig.settings.breath = 1.0f; // bursts of about 0.3 s

    rig.block (16, { { 0, on (60) } });
    std::vector<size_t> burstStarts;
    float lastBurstTime = 0.0f;
    for (int i = 1; i < samplesFor (2.0) / 16; ++i)
    {
        rig.block (16);
        const float burstTime = rig.voice (0).recordedModel().core.burstTime;
        if (burstTime < lastBurstTime)
            burstStarts.push_back ((size_t) i * 16);
        lastBurstTime = burstTime;
    }
    ASSERT_GE (burstStarts.size(), 4u);

    const auto& audio = rig.channel (0);
    for (const size_t start : burstStarts)
    {
        if (start + (size_t) samplesFor (0.2) > audio.size())
            break;
        EXPECT_NEAR (Pitch::frameFrequency (audio, start + (size_t) samplesFor (0.05), rate, 200.0, 2000.0), 400.0, 8.0)
            << "burst at " << start;
        EXPECT_NEAR (Pitch::frameFrequency (audio, start + (size_t) samplesFor (0.17), rate, 200.0, 2000.0), 1200.0,
                     24.0)
            << "burst at " << start;
    }
}

TEST (RecordedPig, OverLongNotesTheShippedArithmeticSoundsTheSameAsThePlainForm)
{
    // With no test on a phase in it, the recorded pig's two forms differ by rounding alone: sample by sample within
    // 2e-5 over these notes without the mod wheel, 5.5e-4 with it.
    const struct
    {
        int call, key;
        float tune, age, rough, snout, breath, modWheel;
        double sampleRate, seconds, releaseAfter; // negative: held to the end
    } cases[] = {
        { 1, 0, 0.0f, 1.0f, 1.0f, 1.0f, 0.2f, 0.0f, rate, 10.6, 10.0 },
        { 0, 12, 0.7f, 0.0f, 0.35f, 0.5f, 0.0f, 0.0f, rate, 10.0, -1.0 },
        { 1, 24, 1.0f, 0.0f, 0.35f, 0.5f, 0.0f, 0.0f, rate, 10.0, -1.0 },
        { 1, 36, 0.3f, -1.0f, 0.0f, 0.0f, 0.3f, 0.0f, 44100.0, 10.6, 10.0 },
        { 2, 48, 1.0f, 0.0f, 0.35f, 0.5f, 0.0f, 1.0f, rate, 10.6, 10.0 },
        { 2, 60, 0.7f, -1.0f, 1.0f, 1.0f, 0.5f, 0.0f, rate, 10.0, -1.0 },
        { 0, 72, 0.7f, 0.0f, 0.35f, 0.5f, 0.0f, 0.0f, rate, 10.0, -1.0 },
        { 3, 84, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, rate, 10.6, 10.0 },
        { 2, 100, 0.3f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, rate, 10.0, -1.0 },
        { 0, 100, 0.7f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 44100.0, 10.0, -1.0 },
        { 0, 100, 0.7f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 44100.0, 10.6, 10.0 },
        { 3, 111, 0.3f, 0.0f, 0.35f, 0.5f, 0.0f, 0.0f, rate, 10.0, -1.0 },
        { 0, 123, 0.7f, 0.0f, 0.35f, 0.5f, 0.0f, 0.0f, rate, 10.6, 10.0 },
        { 3, 127, 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, rate, 10.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("call " + std::to_string (c.call) + ", key " + std::to_string (c.key) + " at " +
                      std::to_string ((int) c.sampleRate) + " Hz");
        HeldNote n;
        n.key = c.key;
        n.sampleRate = c.sampleRate;
        n.seconds = c.seconds;
        n.releaseAfter = c.releaseAfter;
        n.configure = [&] (VoiceSettings& s)
        {
            shippedCall (c.call, c.tune) (s);
            s.age = c.age;
            s.rough = c.rough;
            s.snout = c.snout;
            s.breath = c.breath;
            s.modWheel = c.modWheel;
        };
        const auto shipped = render<PigSynthVoice> (n);
        const auto plain = render<PlainRecordedVoice> (n);
        ASSERT_EQ (shipped.size(), plain.size());
        const auto difference = compareSounds (shipped, plain, c.sampleRate,
                                               comparingAround (heardHz (c.call, c.key, c.tune, c.age), c.sampleRate));
        EXPECT_TRUE (soundsTheSame (difference)) << difference;
        if (c.tune >= 0.5f) // mostly the tuned part: a pitch to follow for a second at least
        {
            EXPECT_GE (difference.pitchFrames, 50) << difference;
        }
        EXPECT_GT (Audio::peak (shipped), 0.05f);
    }
}

TEST (RecordedPig, ThirtyTwoVoicesReleasedTogetherStayFiniteAndBounded)
{
    for (const double sampleRate : { 22050.0, 48000.0, 192000.0 })
        for (const float age : { -1.0f, 1.0f })
        {
            SCOPED_TRACE (std::to_string ((int) sampleRate) + " Hz, age " + std::to_string (age));
            BorstenspielProcessor p;
            ProcessorInspector inspector { p };
            for (const auto& [id, value] : { std::pair { "source", 1.0f },
                                             { "tune", 1.0f },
                                             { "rough", 1.0f },
                                             { "spike", 1.0f },
                                             { "snout", 1.0f },
                                             { "release", 2.0f },
                                             { "gain", 6.0f },
                                             { "breath", 0.3f },
                                             { "age", age } })
                setParameter (p, id, value);
            Renderer r (p, sampleRate, 1024);

            MidiEvents notes { { 0, juce::MidiMessage::pitchWheel (1, 16383) } };
            for (int i = 0; i < 32; ++i)
                notes.push_back ({ 0, on (i * 4, 1.0f) });
            r.block (1024, notes);
            r.run ((int) (0.3 * sampleRate), 1024);
            ASSERT_EQ (inspector.countActiveVoices(), 32);
            for (int i = 0; i < inspector.synth().getNumVoices(); ++i)
                EXPECT_TRUE (static_cast<PigSynthVoice*> (inspector.synth().getVoice (i))->usesRecordedModel());

            MidiEvents releases { { 0, juce::MidiMessage::pitchWheel (1, 0) } };
            for (int i = 0; i < 32; ++i)
                releases.push_back ({ 0, off (i * 4) });
            r.block (1024, releases);
            r.run ((int) (2.5 * sampleRate), 1024);

            for (int c = 0; c < 2; ++c)
            {
                const auto& x = r.channel (c);
                for (size_t i = 0; i < x.size(); ++i)
                    ASSERT_TRUE (std::isfinite (x[i]) && std::abs (x[i]) <= 1.0f) << "sample " << i;
                EXPECT_GT (Audio::peak (x), 0.1f);
            }
        }
}
