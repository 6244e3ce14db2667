// The synthetic pig's natural calls on rendered audio: calls that end on their own after lengths of their own, bouts
// while the pig breathes, a pig that gets smaller up the keyboard and younger with "Alter", pressure and timbre, a
// tuning heard exactly as a bend, and extreme playing that stays finite, bounded and free of allocations.

#include "support/AllocationCounter.h"
#include "support/Render.h"
#include "support/Spectrum.h"
#include "support/StyleRig.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace borstenspiel;

namespace
{
using namespace StyleTesting;

// The calls in a stretch: runs of 10 ms frames within 30 dB of the loudest, runs less than 60 ms apart taken as
// one; each call's length in seconds.
std::vector<double> callLengths (const std::vector<float>& x)
{
    // Frames that don't fill a whole 10 ms at the end are dropped. At least one whole frame is
    // needed, because the loudest level below is read through an iterator into the list.
    const size_t frame = (size_t) (0.01 * rate);
    std::vector<double> level;
    for (size_t i = 0; i + frame <= x.size(); i += frame)
        level.push_back (Audio::rms (x, i, i + frame));
    const double loudest = *std::max_element (level.begin(), level.end());
    std::vector<double> lengths;
    int start = -1, lastLoud = -100;
    for (int f = 0; f < (int) level.size(); ++f)
    {
        // 0.0316 is -30 dB as an amplitude ratio, measured against the loudest frame of this
        // stretch, so the result doesn't depend on the overall gain.
        if (level[(size_t) f] < loudest * 0.0316)
            continue;
        // Loud frames 10 and 16 have five quiet ones between them (50 ms) and stay one call; 10
        // and 17 have six (60 ms), so a new call starts at 17.
        if (start < 0 || f - lastLoud > 6)
        {
            // Both end frames count: a run from frame 3 to frame 12 is ten frames, 0.10 s.
            if (start >= 0)
                lengths.push_back ((lastLoud - start + 1) * 0.01);
            start = f;
        }
        lastLoud = f;
    }
    // The last run has no later call to close it, so it is added here.
    if (start >= 0)
        lengths.push_back ((lastLoud - start + 1) * 0.01);
    return lengths;
}

// The standard deviation as a share of the mean, with n - 1 in the divisor, so it needs at least
// two values and a mean other than zero. For 0.2, 0.3 and 0.4 s the squares sum to 0.02, the
// deviation is 0.1 and the result about 0.33.
double spreadOf (const std::vector<double>& values)
{
    const double mean = std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
    double square = 0.0;
    for (double v : values)
        square += (v - mean) * (v - mean);
    return std::sqrt (square / (double) (values.size() - 1)) / mean;
}

// Only the key reaches the rig; the name just labels a failure.
struct CallAtKey
{
    const char* name;
    int key;
};
const CallAtKey calls[] = { { "grunt", 40 }, { "oink", 60 }, { "squeal", 84 } };
} // namespace

// Each round plays the key twice. The first note shows that the voice is freed while the key is
// still down, the second is the one whose length is measured.
TEST (NaturalSyntheticPig, EveryCallEndsOnItsOwnAfterALengthOfItsOwn)
{
    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.name);
        StyleRig natural (PlayingStyle::natural, false, 0.0f);
        // A short release keeps the tail out of the way: the note let go after 0.03 s at the end
        // must be over within 0.08 s.
        natural.rig.settings.release = 0.01f;
        std::vector<double> lengths;
        for (int n = 0; n < 8; ++n)
        {
            natural.rig.block (256, { { 0, on (c.key, 0.8f) } });
            // Longer than the 1.2 s allowed for a call below, so even the longest one has ended
            // before the voices are counted.
            natural.rig.run ((int) (1.5 * rate));
            EXPECT_EQ (natural.rig.voicesPlaying (c.key), 0) << "the note ended with its call, the key still held";
            natural.rig.block (256, { { 0, off (c.key) } });

            const auto held = natural.note (c.key, 2.0);
            const auto found = callLengths (held);
            // Must stop the test when it fails, since found[0] is read next.
            ASSERT_EQ (found.size(), 1u) << "one call a note without breath";
            EXPECT_GE (found[0], 0.08);
            EXPECT_LE (found[0], 1.2);
            lengths.push_back (found[0]);
        }
        // The deviation of the eight lengths has to reach a tenth of their mean; equal lengths
        // would give 0.
        EXPECT_GE (spreadOf (lengths), 0.1) << "no two calls of one length";
        EXPECT_LT (soundingSeconds (natural.note (c.key, 0.03)), 0.08) << "a note let go early ends early";
    }
}

TEST (NaturalSyntheticPig, WhileItBreathesItCallsAgainAndAgainUntilTheKeyIsLetGo)
{
    StyleRig natural (PlayingStyle::natural, false, 0.0f);
    natural.rig.settings.breath = 0.6f;
    natural.rig.settings.release = 0.05f;
    // An index, not an iterator: rendering appends to this vector and may move its storage.
    const size_t from = natural.rig.rendered[0].size();
    natural.rig.block (256, { { 0, on (44, 0.8f) } });
    natural.rig.run ((int) (3.0 * rate));
    EXPECT_EQ (natural.rig.voicesPlaying (44), 1) << "still calling while the key is held";
    // Copied before the key is let go, so the release is not part of the measured bout.
    const std::vector<float> bout (natural.rig.rendered[0].begin() + (long) from, natural.rig.rendered[0].end());
    const auto found = callLengths (bout);
    // Calls count as separate only when at least 60 ms between them lie 30 dB below the loudest
    // frame, so this also shows real pauses in the bout.
    EXPECT_GE (found.size(), 3u);
    for (double length : found)
    {
        EXPECT_GE (length, 0.08);
        EXPECT_LE (length, 1.2);
    }
    natural.rig.block (256, { { 0, off (44) } });
    // Ten times the release of 0.05 s, enough for the voice to fade out and be freed.
    natural.rig.run ((int) (0.5 * rate));
    EXPECT_EQ (natural.rig.voicesPlaying (44), 0);
}

// Size is heard as the share of power above a fixed frequency: a smaller animal's formants lie
// higher and push more power over that line. The median of several calls evens out their variety.
TEST (NaturalSyntheticPig, HigherKeysAndYoungerPigsSoundSmaller)
{
    // The share of a call's power above a frequency between its formant regions: the median of eight calls.
    const auto brightness = [] (int key, float age, Call call, double above)
    {
        StyleRig natural (PlayingStyle::natural, false, 0.0f);
        // The call is fixed, so moving up the keyboard changes the size of the pig and not the
        // kind of call.
        natural.rig.settings.call = call;
        natural.rig.settings.age = age;
        std::vector<double> shares;
        for (int n = 0; n < 8; ++n)
            shares.push_back (Spectrum::shareOfPowerAbove (above, natural.note (key, 1.4, 0.1), rate, 0.0, 1.5));
        return Audio::median (shares);
    };
    struct Row
    {
        Call call;
        int low, middle, high;
        double above;
    };
    // The three keys of a row lie an octave apart, and each kind of call has its own dividing
    // frequency.
    for (const Row& r : { Row { Call::grunt, 28, 40, 52, 1000.0 }, Row { Call::squeal, 72, 84, 96, 2000.0 } })
    {
        SCOPED_TRACE (r.call == Call::grunt ? "grunts" : "squeals");
        // Age stays at 0 while the key moves; the last comparison keeps the middle key and moves
        // only the age from one end to the other.
        const double low = brightness (r.low, 0.0f, r.call, r.above),
                     middle = brightness (r.middle, 0.0f, r.call, r.above),
                     high = brightness (r.high, 0.0f, r.call, r.above);
        EXPECT_LT (low, middle);
        EXPECT_LT (middle, high);
        EXPECT_GT (brightness (r.middle, -1.0f, r.call, r.above), brightness (r.middle, 1.0f, r.call, r.above))
            << "a piglet is smaller than a boar";
    }
}

TEST (NaturalSyntheticPig, EffortAndPressureMakeItLouderAndTimbreBrighter)
{
    // Eight calls of a grunt played on an MPE member channel with the given pressure and timbre (0..127) and
    // velocity: their median level and median share of power above 1 kHz.
    const auto play = [] (int pressure, int timbre, float velocity = 0.8f)
    {
        StyleRig natural (PlayingStyle::natural, false, 0.0f);
        MidiEvents zone;
        // The zone has to be set up before the first note, so that channel 2 is a member channel
        // whose pressure and timbre belong to its note.
        for (const auto& m : mpeZone (1, 15))
            zone.push_back ({ 0, m });
        natural.rig.block (16, zone);
        std::vector<double> levels, shares;
        for (int n = 0; n < 8; ++n)
        {
            // Sent in a block of its own ahead of the note, so the call starts with these values
            // and the measured stretch begins after them.
            natural.rig.block (16, { { 0, juce::MidiMessage::channelPressureChange (2, pressure) },
                                     { 0, controller (74, timbre, 2) } });
            const size_t from = natural.rig.rendered[0].size();
            natural.rig.block (256, { { 0, on (40, velocity, 2) } });
            natural.rig.run ((int) (1.4 * rate));
            natural.rig.block (256, { { 0, off (40, 2) } });
            const std::vector<float> call (natural.rig.rendered[0].begin() + (long) from,
                                           natural.rig.rendered[0].end());
            // The level is taken over the whole stretch, including the silence after the call has
            // ended. That stretch is equally long for every note, so the levels can be compared,
            // but a longer call raises them too.
            levels.push_back (Audio::rms (call, 0, call.size()));
            shares.push_back (Spectrum::shareOfPowerAbove (1000.0, call, rate, 0.0, 1.4));
        }
        return std::pair { Audio::median (levels), Audio::median (shares) };
    };
    // Each comparison moves one input and holds the other two, so a difference can only come from
    // that one.
    EXPECT_GT (play (127, 64).first, 1.6 * play (0, 64).first) << "full pressure, about twice as loud";
    EXPECT_GT (play (0, 64, 1.0f).first, 2.0 * play (0, 64, 0.3f).first) << "struck hard, much louder";
    EXPECT_GT (play (0, 127).second, play (0, 0).second) << "timbre up, a smaller throat, more snout";
}

// Demands equality to the sample, so both rigs must be built alike, with the same variety, and
// render the same blocks before the note.
TEST (NaturalSyntheticPig, ATuningPlaysTheCallExactlyAsABendOfTheSameAmount)
{
    for (const int key : { 40, 84 })
    {
        SCOPED_TRACE (key);
        // Declared before the rigs because the settings keep only a pointer to it: it has to
        // outlive the rendering.
        KeyPitches quarterToneUp = KeyPitches::standard();
        quarterToneUp.semitones[(size_t) key] += 0.5f;
        StyleRig tuned (PlayingStyle::natural, false, 0.3f), bent (PlayingStyle::natural, false, 0.3f);
        tuned.rig.settings.keyPitches = &quarterToneUp;
        // 2048 of the 8192 steps above the centre is a quarter of the way up, half a semitone when
        // the full bend is two.
        bent.rig.block (16, { { 0, juce::MidiMessage::pitchWheel (1, 8192 + 2048) } }); // +0.5 semitones
        // The bent rig has already rendered 16 samples with its wheel message; this keeps the two
        // at the same position.
        tuned.rig.block (16);
        const auto heard = tuned.note (key, 0.6), asBent = bent.note (key, 0.6);
        ASSERT_GT (Audio::peak (heard), 0.1f);
        EXPECT_EQ (Audio::largestDifference (heard, asBent), 0.0f);
        // A control: if neither the tuning nor the bend had any effect, the two would also be
        // equal.
        StyleRig untuned (PlayingStyle::natural, false, 0.3f);
        untuned.rig.block (16);
        EXPECT_GT (Audio::largestDifference (heard, untuned.note (key, 0.6)), 0.05f) << "the tuning is heard";
    }
}

// Every knob at either end, bends of 96 semitones either way, pressure and timbre at both ends, the lowest and
// highest rates and blocks of one sample and of 8192: finite, within full scale, no denormal, nothing allocated.
TEST (NaturalSyntheticPig, ExtremePlayingStaysFiniteBoundedAndAllocatesNothing)
{
    for (const double sampleRate : { 22050.0, 192000.0 })
        for (const bool high : { false, true })
        {
            SCOPED_TRACE (juce::String (sampleRate) + (high ? " Hz, every knob at its top" : " Hz, at its bottom"));
            BorstenspielProcessor p;
            setParameter (p, "style", 1.0f);
            // Source, style and call are left out. The bottom of the style's range is the tuned
            // style, which would undo the natural one set above, and the source has to stay at its
            // default, the synthetic pig.
            for (const auto* parameter : Parameters::all)
                if (parameter->id != Parameters::source.id && parameter->id != Parameters::style.id &&
                    parameter->id != Parameters::call.id)
                    setParameter (p, parameter->id, high ? parameter->range.end : parameter->range.start);
            Renderer r (p, sampleRate, 8192);
            MidiEvents setup;
            for (const auto& m : mpeZone (1, 15))
                setup.push_back ({ 0, m });
            for (const auto& m : bendRange (2, 96))
                setup.push_back ({ 0, m });
            r.block (64, setup);

            long allocations = 0;
            bool subnormal = false;
            double energy = 0.0;
            int channel = 2;
            // The same processor goes through all the block sizes without a reset, so its voices
            // carry over from one size to the next.
            for (const int blockSize : { 1, 8192, 7, 8192 })
                for (int round = 0; round < (blockSize == 1 ? 400 : 6); ++round)
                {
                    MidiEvents events;
                    if (round % 3 == 0)
                    {
                        // Steps through the member channels and wraps from 16 back to 2: 2 + 15 %
                        // 15 = 2. No key is ever let go, so the held notes pile up.
                        channel = 2 + (channel - 1) % 15;
                        // Alternates between the lowest and the highest key: rounds 0, 3 and 6
                        // play 0, 127 and 0.
                        const int key = (round / 3) % 2 == 0 ? 0 : 127;
                        events.push_back ({ 0, juce::MidiMessage::pitchWheel (channel, high ? 16383 : 0) });
                        events.push_back ({ 0, juce::MidiMessage::channelPressureChange (channel, high ? 127 : 0) });
                        events.push_back ({ 0, controller (74, high ? 127 : 0, channel) });
                        events.push_back ({ 0, on (key, high ? 1.0f : 0.01f, channel) });
                        events.push_back ({ 0, on (24 + round % 90, 1.0f, channel) });
                    }
                    // Filling the buffers stays outside the counted scope below, so only what
                    // processBlock itself allocates is counted.
                    r.load (blockSize, events);
                    {
                        AllocationScope scope;
                        p.processBlock (r.buffer, r.midi);
                        allocations += scope.count();
                    }
                    ASSERT_TRUE (Audio::allFinite (r.buffer));
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            const float x = r.buffer.getSample (c, i);
                            ASSERT_LE (std::abs (x), 1.0f);
                            subnormal = subnormal || std::fpclassify (x) == FP_SUBNORMAL;
                            energy += (double) x * x;
                        }
                }
            EXPECT_EQ (allocations, 0);
            EXPECT_FALSE (subnormal);
            // Silence would pass all the checks above, so the output must also have carried some
            // sound.
            EXPECT_GT (energy, 1.0e-3) << "the pigs called";
        }
}
