// The silent state: once no voice sounds and the room has died away, the instrument writes exact zeros instead
// of running the room and the output stage on silence. Measured on rendered audio against an instance whose
// room never stops, and on the watch that decides it.

#include "engine/RoomSilenceWatch.h"
#include "support/AllocationCounter.h"
#include "support/Audio.h"
#include "support/ProcessorInspector.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

using namespace borstenspiel;

namespace
{
constexpr float quietLevel = RoomSilenceWatch::quietLevel;

// Tone voices with a short release in the given room, on a stereo or a mono output.
void prepareTones (BorstenspielProcessor& p, float stall, int channels = 2)
{
    ProcessorInspector { p }.useToneVoices();
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (mono);
    }
    setParameter (p, "stall", stall);
    setParameter (p, "release", 0.01f);
}

// Renders one block and returns how many heap allocations processBlock made.
long renderCounted (Renderer& r, int numSamples, const MidiEvents& events = {})
{
    r.load (numSamples, events);
    long allocations = 0;
    {
        AllocationScope scope;
        r.processor.processBlock (r.buffer, r.midi);
        allocations = scope.count();
    }
    Audio::append (r.rendered, r.buffer, numSamples);
    return allocations;
}

// The last sample index before `until` at which any channel reaches the quiet level, or -1.
long lastLoudSample (const std::vector<std::vector<float>>& channels, size_t until)
{
    long last = -1;
    for (const auto& samples : channels)
        for (size_t i = 0; i < until; ++i)
            if (! (std::abs (samples[i]) < quietLevel))
                last = std::max (last, (long) i);
    return last;
}
} // namespace

TEST (Silence, TheRoomRingsOutFullyBeforeItFallsSilent)
{
    const struct
    {
        double rate;
        float stall;
        int channels;
        int blockSize;
    } cases[] = {
        { 22050.0, 1.0f, 2, 512 },
        { 48000.0, 0.18f, 2, 480 },
        { 192000.0, 1.0f, 2, 1024 },
        { 44100.0, 0.6f, 1, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int) c.rate) + " Hz, stall " + std::to_string (c.stall) + ", " +
                      std::to_string (c.channels) + " channels");
        BorstenspielProcessor skipping, reference;
        ProcessorInspector skippingInspector { skipping }, referenceInspector { reference };
        prepareTones (skipping, c.stall, c.channels);
        prepareTones (reference, c.stall, c.channels);
        Renderer s (skipping, c.rate, c.blockSize, c.channels), r (reference, c.rate, c.blockSize, c.channels);

        // A quarter of a second of a note, then its release and the room's tail, until the instance has written
        // half a second of silence.
        const int noteEnd = (int) c.rate / 4;
        size_t silentFrom = 0;
        long allocations = 0;
        for (int done = 0; done < 10 * (int) c.rate; done += c.blockSize)
        {
            MidiEvents events;
            if (done == 0)
                events.push_back ({ 0, on (60) });
            if (noteEnd >= done && noteEnd < done + c.blockSize)
                events.push_back ({ noteEnd - done, off (60) });
            allocations += renderCounted (s, c.blockSize, events);
            r.block (c.blockSize, events);
            referenceInspector.keepRoomAwake();

            if (silentFrom == 0 && skippingInspector.roomAsleep())
                silentFrom = s.channel (0).size();
            if (silentFrom > 0 && s.channel (0).size() >= silentFrom + (size_t) c.rate / 2)
                break;
        }
        ASSERT_GT (silentFrom, 0u) << "the room never fell silent";
        EXPECT_EQ (allocations, 0);

        // Up to the skip, the tail is the reference's to the bit; after it, exact zeros where the reference
        // never reached the quiet level again.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            for (size_t i = 0; i < silentFrom; ++i)
                ASSERT_EQ (s.channel (ch)[i], r.channel (ch)[i]) << "channel " << ch << ", sample " << i;
            EXPECT_EQ (Audio::peak (s.channel (ch), silentFrom), 0.0f);
            EXPECT_LT (Audio::peak (r.channel (ch), silentFrom), quietLevel);
        }

        // The tail stayed below the quiet level for longer than the room's longest delay before the skip, and
        // the skip came within a block of that.
        const long quietRun = (long) silentFrom - 1 - lastLoudSample (r.rendered, silentFrom);
        const long longestDelay = RoomSilenceWatch::longestRoomDelay (c.rate);
        EXPECT_GT (quietRun, longestDelay);
        EXPECT_LE (quietRun, longestDelay + c.blockSize);
    }
}

TEST (Silence, TheRoomNeverFallsSilentByItselfButItsResidueStaysWellBelowTheQuietLevel)
{
    // The loudest room, at the lowest and the highest rate.
    for (const double rate : { 22050.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        BorstenspielProcessor p;
        ProcessorInspector inspector { p };
        prepareTones (p, 1.0f);
        Renderer r (p, rate, 1024);
        r.block (1024, { { 0, on (60) } });
        r.block (1024, { { 0, off (60) } });
        for (int done = 2048; done < 16 * (int) rate; done += 1024)
        {
            r.block (1024);
            inspector.keepRoomAwake();
        }

        // Ten seconds, from six seconds after the note on: long after its tail has gone.
        for (int ch = 0; ch < 2; ++ch)
        {
            const float residue = Audio::peak (r.channel (ch), (size_t) (6 * rate));
            EXPECT_GT (residue, 0.0f);
            EXPECT_LT (residue, quietLevel / 2);
        }
    }
}

namespace
{
// What happens while the instance is silent, at sample positions from the start of the silence.
struct SilenceCase
{
    const char* name;
    double rate;
    int blockSize; // 0: blocks of 1 to 8192 samples
    MidiEvents events;
    int moveAt = -1;
    std::function<void (BorstenspielProcessor&)> move = [] (BorstenspielProcessor&) {};
};

std::vector<int> blockSizes (const SilenceCase& c, int total)
{
    std::vector<int> sizes;
    std::mt19937 rng (7);
    for (int done = 0; done < total;)
    {
        const int size = std::min (c.blockSize > 0 ? c.blockSize : 1 + (int) (rng() % 8192), total - done);
        sizes.push_back (size);
        done += size;
    }
    return sizes;
}

// Renders the case's silence in the given blocks, with its events and its knob move, the room of a reference
// kept running; returns the allocations processBlock made.
long renderSilence (Renderer& r, const SilenceCase& c, const std::vector<int>& sizes, bool keepRoomAwake)
{
    long allocations = 0;
    int start = 0;
    for (const int size : sizes)
    {
        if (c.moveAt >= start && c.moveAt < start + size)
            c.move (r.processor);
        MidiEvents events;
        for (const auto& [at, message] : c.events)
            if (at >= start && at < start + size)
                events.push_back ({ at - start, message });
        allocations += renderCounted (r, size, events);
        if (keepRoomAwake)
            ProcessorInspector { r.processor }.keepRoomAwake();
        start += size;
    }
    return allocations;
}
} // namespace

TEST (Silence, SilenceIsExactZerosAndTheNextNoteStartsAsOnAFreshInstance)
{
    const auto noteAt = [] (double rate) { return (int) (rate / 2); };
    const auto afterNote = [] (double rate, double seconds) { return (int) (rate / 2 + seconds * rate); };
    const auto note = [&] (double rate) -> MidiEvents {
        return { { noteAt (rate), on (64) }, { afterNote (rate, 0.1), off (64) } };
    };

    const SilenceCase cases[] = {
        { "a note", 22050.0, 512, note (22050.0) },
        { "a note in blocks of 64", 192000.0, 64, note (192000.0) },
        { "a note in blocks of 1 to 8192 samples", 48000.0, 0, note (48000.0) },
        { "a note in the middle of a gain glide", 48000.0, 480, note (48000.0), noteAt (48000.0) - 480,
          [] (BorstenspielProcessor& p) { setParameter (p, "gain", -12.0f); } },
        { "a note right after the stall moved", 48000.0, 480, note (48000.0), noteAt (48000.0) - 240,
          [] (BorstenspielProcessor& p) { setParameter (p, "stall", 0.9f); } },
        { "bend and pedal in silence, the note held by the pedal",
          44100.0,
          256,
          { { 8820, juce::MidiMessage::pitchWheel (1, 12000) },
            { 13230, juce::MidiMessage::controllerEvent (1, 64, 127) },
            { noteAt (44100.0), on (64) },
            { afterNote (44100.0, 0.05), off (64) },
            { afterNote (44100.0, 0.2), juce::MidiMessage::controllerEvent (1, 64, 0) } } },
        // On at the start of a block, off 64 samples later: the 10 ms release ends within the same block.
        { "a note that starts and ends within one block",
          48000.0,
          4096,
          { { 6 * 4096 + 10, on (64) }, { 6 * 4096 + 74, off (64) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = afterNote (c.rate, 0.4);
        const auto sizes = blockSizes (c, length);

        // One instance has played a note and fallen silent after its tail.
        BorstenspielProcessor woken;
        prepareTones (woken, 0.6f);
        Renderer w (woken, c.rate, 8192);
        long allocations = renderCounted (w, 512, { { 0, on (60) } });
        allocations += renderCounted (w, 512, { { 0, off (60) } });
        for (int done = 1024; ! ProcessorInspector { woken }.roomAsleep() && done < 10 * (int) c.rate; done += 512)
            allocations += renderCounted (w, 512);
        ASSERT_TRUE (ProcessorInspector { woken }.roomAsleep());
        const size_t silenceStart = w.channel (0).size();
        allocations += renderSilence (w, c, sizes, false);
        EXPECT_EQ (allocations, 0);

        // The other is fresh, and its room never stops.
        BorstenspielProcessor fresh;
        prepareTones (fresh, 0.6f);
        Renderer f (fresh, c.rate, 8192);
        renderSilence (f, c, sizes, true);

        const size_t firstSound = (size_t) c.events.front().first;
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<float> silence (w.channel (ch).begin() + (long) silenceStart, w.channel (ch).end());
            ASSERT_EQ (silence.size(), f.channel (ch).size());
            EXPECT_EQ (Audio::peak (silence, 0, firstSound), 0.0f);
            EXPECT_GT (Audio::peak (f.channel (ch)), 0.1f);
            EXPECT_EQ (Audio::largestDifference (silence, f.channel (ch)), 0.0f);
        }
    }
}

TEST (RoomSilenceWatch, LongestDelayIsTheReverbsLongestCombAtEveryRate)
{
    // (1617 + 23) samples at 44.1 kHz, scaled as juce::Reverb scales its tunings, in whole samples.
    const std::pair<double, int> cases[] = {
        { 22050.0, 820 }, { 44100.0, 1640 }, { 48000.0, 1785 }, { 96000.0, 3570 }, { 192000.0, 7140 },
    };
    for (const auto& [rate, samples] : cases)
        EXPECT_EQ (RoomSilenceWatch::longestRoomDelay (rate), samples) << rate;
}

TEST (RoomSilenceWatch, DiesAwayOnceTheOutputStayedQuietLongerThanTheLongestDelay)
{
    constexpr int length = 12000;
    constexpr int restartAt = 8192;
    // The room's output in two channels: a loud start, then just below the quiet level, with sign changes.
    const auto tail = []
    {
        std::vector<std::vector<float>> channels (2, std::vector<float> (length));
        for (auto& samples : channels)
            for (int i = 0; i < length; ++i)
                samples[(size_t) i] = i < 1000 ? 0.5f : (i % 2 == 0 ? 0.9f : -0.9f) * quietLevel;
        return channels;
    };
    const auto withSample = [&] (int channel, int index, float value)
    {
        auto channels = tail();
        channels[(size_t) channel][(size_t) index] = value;
        return channels;
    };
    const std::pair<const char*, std::vector<std::vector<float>>> signals[] = {
        { "a tail", tail() },
        { "a sample at the level on the right, before the room died away", withSample (1, 2500, quietLevel) },
        { "a loud sample on the left after it died away", withSample (0, 4500, -0.2f) },
        { "a NaN", withSample (0, 3000, std::numeric_limits<float>::quiet_NaN()) },
        { "quiet from the start", std::vector<std::vector<float>> (2, std::vector<float> (length, 0.5f * quietLevel)) },
    };

    // After every block: died away exactly when the samples since the last loud one (or since the restart)
    // outnumber the longest delay.
    const double rate = 48000.0;
    const long longestDelay = RoomSilenceWatch::longestRoomDelay (rate);
    for (const auto& [name, signal] : signals)
        for (const int numChannels : { 2, 1 })
            for (const int blockSize : { 1, 100, 512, 8192 })
            {
                SCOPED_TRACE (std::string (name) + ", " + std::to_string (numChannels) + " channels, blocks of " +
                              std::to_string (blockSize));
                RoomSilenceWatch watch;
                watch.prepare (rate);
                long lastLoud = -1;
                int timesDied = 0;
                bool restarted = false;
                for (int start = 0; start < length; start += blockSize)
                {
                    if (! restarted && start >= restartAt)
                    {
                        watch.restart();
                        EXPECT_FALSE (watch.hasDiedAway());
                        lastLoud = start - 1;
                        restarted = true;
                    }

                    const int size = std::min (blockSize, length - start);
                    const float* channels[] = { signal[0].data() + start, signal[1].data() + start };
                    const bool wasDead = watch.hasDiedAway();
                    watch.follow (channels, numChannels, size);

                    for (int i = start; i < start + size; ++i)
                        for (int ch = 0; ch < numChannels; ++ch)
                            if (! (std::abs (signal[(size_t) ch][(size_t) i]) < quietLevel))
                                lastLoud = i;
                    const int end = start + size;
                    ASSERT_EQ (watch.hasDiedAway(), end - 1 - lastLoud > longestDelay) << "after sample " << end;
                    if (watch.hasDiedAway() && ! wasDead)
                        ++timesDied;
                }
                EXPECT_GE (timesDied, 2); // before the restart and after it
            }
}
