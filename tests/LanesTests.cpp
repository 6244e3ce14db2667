// Voices rendered side by side in vector lanes, four at a time (SSE2) and eight at a time (AVX2, where the
// processor has it), against the same voices rendered one by one: every sample of the output must be the same
// bits, whatever the notes, their ends, the block sizes, the rate and the models.

#include "engine/BorstenspielProcessor.h"
#include "support/Takes.h"
#include "support/VoiceRig.h"
#include "voice/BandBank.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

using namespace borstenspiel;

namespace
{
struct Phrase
{
    bool recorded;
    bool switchSourceHalfway; // both models sounding at once
    double sampleRate;
    int blockSize;
    double seconds;
    float breath;
    float release;
    int channels;
    uint32_t seed;
    bool expressive = false; // an MPE zone, every note on a channel of its own, bent, pressed, coloured and, as a
                             // CLAP host does, tuned, pressed, brightened and made louder or softer per note
    PlayingStyle style = PlayingStyle::tuned;
    float vary = 0.0f;
    bool modulated = false; // a CLAP host's modulation of one note's knobs and level, by its key, as the notes sound
};

// A few seconds of busy playing: chords, runs, short and long notes, ends inside blocks, pitch bends, the mod
// wheel and knobs turned while notes sound, so that voices start, end and are stolen all the time.
// How the voices render: one by one, or in the lanes of a path.
struct Rendering
{
    bool inLanes;
    LanePath path;
    int width;
};
const Rendering oneByOne { false, LanePath::four, 0 }, fourLanes { true, LanePath::four, 4 },
    eightLanes { true, LanePath::eight, 8 };

std::vector<std::vector<float>> play (const Phrase& p, Rendering rendering, const std::array<CallSample, 3>& recordings)
{
    VoiceRig<PigSynthVoice> rig (32, p.sampleRate, p.channels);
    rig.synth.setRenderingInLanes (rendering.inLanes);
    rig.synth.setLanePath (rendering.path);
    EXPECT_EQ (rig.synth.laneWidth(), rendering.width);
    rig.settings.calls = recordings;
    rig.settings.useRecordings = p.recorded;
    rig.settings.breath = p.breath;
    rig.settings.release = p.release;
    rig.settings.style = p.style;
    rig.settings.vary = p.vary;
    const TestTakes takes (recordings);
    takes.into (rig.settings);
    NoteVariety variety;
    rig.settings.variety = &variety;

    std::mt19937 random (p.seed);
    const auto channelOf = [&p] (int key) { return p.expressive ? 2 + key % 15 : 1; };
    auto uniform = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    std::vector<int> held;

    const int total = (int) (p.seconds * p.sampleRate);
    // About as many events a second whatever the block size.
    const int quietBlocks = std::max (0, (int) (0.01 * p.sampleRate) / p.blockSize);
    for (int done = 0; done < total; done += p.blockSize)
    {
        const int len = std::min (p.blockSize, total - done);
        MidiEvents events;
        const bool eventful = uniform (0, quietBlocks) == 0;
        for (int e = eventful ? uniform (0, 3) : 0; e > 0; --e)
        {
            const int at = uniform (0, len - 1);
            if (held.size() > 40 || (! held.empty() && uniform (0, 2) == 0))
            {
                const auto k = (size_t) uniform (0, (int) held.size() - 1);
                events.push_back ({ at, off (held[k], channelOf (held[k])) });
                held.erase (held.begin() + (long) k);
            }
            else
            {
                const int key = uniform (0, 127);
                events.push_back ({ at, on (key, (float) uniform (1, 127) / 127.0f, channelOf (key)) });
                held.push_back (key);
            }
        }
        if (p.expressive && eventful)
        {
            // Each key plays on a channel of its own in the zone; its channel, the manager, or the key alone.
            const int channel = uniform (0, 4) == 0 ? 1 : channelOf (uniform (0, 127));
            const int at = uniform (0, len - 1);
            switch (uniform (0, 4))
            {
                case 0:
                    events.push_back ({ at, juce::MidiMessage::pitchWheel (channel, uniform (0, 16383)) });
                    break;
                case 1:
                    events.push_back ({ at, juce::MidiMessage::channelPressureChange (channel, uniform (0, 127)) });
                    break;
                case 2:
                    events.push_back ({ at, controller (74, uniform (0, 127), channel) });
                    break;
                case 3:
                    if (! held.empty())
                    {
                        const int key = held[(size_t) uniform (0, (int) held.size() - 1)];
                        events.push_back (
                            { at, juce::MidiMessage::aftertouchChange (channelOf (key), key, uniform (0, 127)) });
                    }
                    break;
                default:
                {
                    // A host's own expression on a key, as a CLAP host sends it before the block.
                    HostNoteEvent hostEvent;
                    hostEvent.kind = HostNoteEvent::Kind::express;
                    hostEvent.expression = HostNoteEvent::Expression (uniform (0, 3));
                    hostEvent.key = (int16_t) (held.empty() ? -1 : held[(size_t) uniform (0, (int) held.size() - 1)]);
                    hostEvent.value = (double) uniform (0, 400) / 100.0;
                    rig.synth.playHostNote (hostEvent);
                    break;
                }
            }
        }
        if (p.modulated && eventful && ! held.empty())
        {
            HostNoteEvent hostEvent;
            hostEvent.kind = HostNoteEvent::Kind::modulate;
            hostEvent.parameter = (uint8_t) uniform (0, (int) Parameters::all.size() - 1);
            const auto& range = Parameters::all[hostEvent.parameter]->range;
            hostEvent.key = (int16_t) held[(size_t) uniform (0, (int) held.size() - 1)];
            hostEvent.value = (double) (range.end - range.start) * (double) uniform (-100, 100) / 100.0;
            rig.synth.playHostNote (hostEvent);
        }
        if (eventful && uniform (0, 20) == 0)
            events.push_back ({ uniform (0, len - 1), juce::MidiMessage::pitchWheel (1, uniform (0, 16383)) });
        if (done == 0 && p.expressive)
            for (const auto& m : mpeZone (1, 15))
                events.insert (events.begin(), { 0, m });
        if (eventful && uniform (0, 20) == 0)
            events.push_back ({ uniform (0, len - 1), modWheel (uniform (0, 127)) });
        std::stable_sort (events.begin(), events.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        if (eventful && uniform (0, 10) == 0)
        {
            rig.settings.rough = (float) uniform (0, 100) / 100.0f;
            rig.settings.tune = (float) uniform (0, 100) / 100.0f;
            rig.settings.age = (float) uniform (-100, 100) / 100.0f;
            rig.settings.snout = (float) uniform (0, 100) / 100.0f;
            rig.settings.spike = (float) uniform (0, 100) / 100.0f;
            rig.settings.call = Call (uniform (0, 3));
            if (p.vary > 0.0f)
                rig.settings.vary = (float) uniform (0, 100) / 100.0f;
        }
        if (p.switchSourceHalfway && done >= total / 2)
            rig.settings.useRecordings = ! p.recorded;

        rig.block (len, events);
    }
    return rig.rendered;
}
} // namespace

TEST (Lanes, FourAndEightVoicesAtATimeSoundBitForBitAsOneByOne)
{
    const Phrase phrases[] = {
        { false, false, 48000.0, 512, 3.0, 0.0f, 0.05f, 2, 1 },
        { true, false, 48000.0, 512, 3.0, 0.0f, 0.05f, 2, 2 },
        { false, false, 44100.0, 333, 3.0, 0.6f, 0.3f, 2, 3 },
        { true, false, 44100.0, 333, 3.0, 0.6f, 0.3f, 2, 4 },
        { false, true, 96000.0, 1000, 2.0, 0.3f, 0.02f, 2, 5 },
        { true, true, 22050.0, 64, 3.0, 0.9f, 0.1f, 1, 6 },
        { false, false, 192000.0, 8192, 1.0, 0.0f, 0.5f, 2, 7 },
        { true, false, 48000.0, 1, 0.3, 0.2f, 0.01f, 2, 8 },
        { false, true, 48000.0, 256, 3.0, 0.4f, 0.2f, 2, 9, true },
        { true, false, 44100.0, 77, 3.0, 0.2f, 0.1f, 2, 10, true },
        { false, false, 96000.0, 1, 0.4, 0.6f, 0.05f, 1, 11, true },
        // Each note varied, and whole natural calls from several takes, with either source.
        { false, false, 48000.0, 256, 3.0, 0.3f, 0.1f, 2, 12, false, PlayingStyle::tuned, 1.0f },
        { true, false, 96000.0, 1, 0.4, 0.0f, 0.05f, 1, 13, false, PlayingStyle::tuned, 0.7f },
        { true, false, 48000.0, 512, 3.0, 0.0f, 0.05f, 2, 14, false, PlayingStyle::natural },
        { true, false, 44100.0, 333, 3.0, 0.6f, 0.3f, 2, 15, true, PlayingStyle::natural, 1.0f },
        { false, true, 22050.0, 64, 3.0, 0.2f, 0.1f, 2, 16, true, PlayingStyle::natural, 0.5f },
        { true, false, 192000.0, 8192, 1.0, 0.0f, 0.5f, 2, 17, false, PlayingStyle::natural, 0.3f },
        // The synthetic pig's natural calls: alone, in bouts while it breathes, played expressively.
        { false, false, 48000.0, 512, 3.0, 0.0f, 0.05f, 2, 18, false, PlayingStyle::natural },
        { false, false, 44100.0, 333, 3.0, 0.7f, 0.3f, 2, 19, false, PlayingStyle::natural, 1.0f },
        { false, false, 96000.0, 1, 0.4, 0.3f, 0.05f, 1, 20, true, PlayingStyle::natural, 0.5f },
        { false, false, 192000.0, 8192, 1.0, 0.5f, 0.5f, 2, 21, true, PlayingStyle::natural, 0.2f },
        // Chords whose notes a host modulates one by one: knobs, the level and the variety of each call.
        { false, false, 48000.0, 256, 3.0, 0.3f, 0.1f, 2, 22, false, PlayingStyle::tuned, 0.0f, true },
        { true, false, 44100.0, 333, 3.0, 0.6f, 0.3f, 2, 23, true, PlayingStyle::tuned, 0.0f, true },
        { false, true, 96000.0, 1, 0.4, 0.6f, 0.05f, 1, 24, false, PlayingStyle::tuned, 0.0f, true },
        { false, false, 44100.0, 333, 3.0, 0.7f, 0.3f, 2, 25, false, PlayingStyle::natural, 0.5f, true },
        { true, false, 48000.0, 512, 3.0, 0.4f, 0.2f, 2, 26, true, PlayingStyle::natural, 0.5f, true },
    };

    const BorstenspielProcessor decoder; // the instrument's recordings
    for (const auto& p : phrases)
    {
        SCOPED_TRACE (juce::String (p.recorded ? "recorded" : "synthetic") +
                      (p.style == PlayingStyle::natural ? ", natural" : "") + ", varied " + juce::String (p.vary) +
                      " at " + juce::String (p.sampleRate) + " Hz in blocks of " + juce::String (p.blockSize) +
                      (p.modulated ? ", modulated per note" : ""));
        const auto alone = play (p, oneByOne, decoder.recordings());
        for (const auto& rendering : { fourLanes, eightLanes })
        {
            if (rendering.path == LanePath::eight && ! processorRunsEightLanes())
                continue; // eight lanes only where the processor has AVX2
            SCOPED_TRACE (describe (rendering.path));
            const auto inLanes = play (p, rendering, decoder.recordings());
            ASSERT_EQ (alone.size(), inLanes.size());
            for (size_t c = 0; c < alone.size(); ++c)
            {
                ASSERT_EQ (alone[c].size(), inLanes[c].size());
                size_t firstDifference = 0;
                while (firstDifference < alone[c].size() &&
                       std::memcmp (&alone[c][firstDifference], &inLanes[c][firstDifference], sizeof (float)) == 0)
                    ++firstDifference;
                EXPECT_EQ (firstDifference, alone[c].size())
                    << "channel " << c << " differs from sample " << firstDifference;
                EXPECT_GT (Audio::peak (inLanes[c]), 0.1f) << "channel " << c;
            }
        }
    }
}

// The six bands of four voices side by side against each voice's own bank: the same bits, sample by sample, and
// the same filter states after. One voice's bands all put out -0 (negative weights over silence); their sum is +0
// only with the bank's two idle bands (+0) added where the single voice adds them.
TEST (Lanes, SixBandsSideBySideSumAsEachVoiceSumsItsOwn)
{
    using Four = sse2::FloatLanes;
    struct Voice
    {
        float frequencies[bandCount], qualities[bandCount], gains[bandCount];
        float level; // of the input noise
    };
    const Voice voices[Four::count] = {
        { { 700, 1200, 2600, 4000, 300, 180 }, { 6, 8, 9, 2, 4, 3 }, { -1, -1, -1, -1, 1, -1 }, 0.0f },
        { { 700, 1200, 2600, 4000, 300, 180 }, { 6, 8, 9, 2, 4, 3 }, { 1, 0.7f, 0.4f, 0.2f, 0.3f, 0.5f }, 1.0f },
        { { 450, 950, 3100, 7000, 260, 95 }, { 3, 12, 5, 1, 6, 2 }, { 0.9f, 1.3f, 0.1f, 0, 0.6f, 1 }, 0.3f },
        { { 10, 21000, NAN, 5000, 40, 60 }, { 1, 1, 2, 30, 0.5f, 9 }, { 2, 0.5f, 1, 0.8f, 0, 0.25f }, 1e-3f },
    };
    constexpr float sampleRate = 48000.0f;
    constexpr int n = 512;

    SixBandBank banks[Four::count];
    SixBandLanes<Four> lanes;
    std::vector<float> alone[Four::count];
    std::vector<Four> inLanes ((size_t) n);
    std::mt19937 random (12);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int v = 0; v < Four::count; ++v)
    {
        const Voice& voice = voices[v];
        banks[v].setBands (voice.frequencies, voice.qualities, voice.gains, sampleRate);
        lanes.gatherCoefficients (v, banks[v]);
        lanes.gatherState (v, banks[v]);
        for (int i = 0; i < n; ++i)
        {
            alone[v].push_back (voice.level * noise (random));
            inLanes[(size_t) i].setLane (v, alone[v].back());
        }
    }

    // The fixture holds what it says: every band of the silent voice puts out -0.
    for (int b = 0; b < bandCount; ++b)
    {
        float s1 = banks[0].s1[b], s2 = banks[0].s2[b];
        EXPECT_TRUE (std::signbit (bandStep (0.0f, s1, s2, banks[0].a1[b], banks[0].warp[b], banks[0].weight[b])))
            << "band " << b;
    }

    for (int v = 0; v < Four::count; ++v)
    {
        SixBandBank::Run run (banks[v]);
        run.processRun (alone[v].data(), n);
        run.finish();
    }
    SixBandLanes<Four>::Run run (lanes);
    run.processRun (inLanes.data(), n);
    run.finish();

    // The silent voice sums to +0 throughout; the others sound.
    EXPECT_EQ (std::count_if (alone[0].begin(), alone[0].end(), [] (float x) { return x != 0.0f || std::signbit (x); }),
               0);
    for (int v = 1; v < Four::count; ++v)
        EXPECT_GT (Audio::peak (alone[v]), 0.0f) << "voice " << v;

    for (int v = 0; v < Four::count; ++v)
    {
        SCOPED_TRACE ("voice " + std::to_string (v));
        int firstDifference = 0;
        while (firstDifference < n)
        {
            const float side = inLanes[(size_t) firstDifference].lane (v);
            if (std::memcmp (&alone[v][(size_t) firstDifference], &side, sizeof (float)) != 0)
                break;
            ++firstDifference;
        }
        EXPECT_EQ (firstDifference, n) << "differs from sample " << firstDifference;

        SixBandBank states;
        lanes.scatterState (v, states);
        EXPECT_EQ (std::memcmp (states.s1, banks[v].s1, sizeof (float) * bandCount), 0);
        EXPECT_EQ (std::memcmp (states.s2, banks[v].s2, sizeof (float) * bandCount), 0);
    }
}
