/*
 * Checks the bank of decoded takes against the table of embedded, encoded takes it is built from.
 * Processors are looked at through ProcessorInspector, and further banks are built straight from
 * altered copies of the table. What such a bank should hold is worked out from the shared bank, so
 * the tests name positions and not lengths or rates. The last test holds the table against the
 * compiled-in resources and the text files of the source tree.
 */
#include "engine/TakeBank.h"
#include "support/ProcessorInspector.h"

#include <TakeFiles.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>

using namespace borstenspiel;

namespace
{
// The position here is also the index into the takes and calls arrays of the settings and the
// bank, so index 1 means the oink throughout.
constexpr Call callsInOrder[] = { Call::grunt, Call::oink, Call::squeal };

size_t embeddedCount (Call call)
{
    size_t n = 0;
    for (const auto& take : TakeBank::embeddedTakes())
        n += take.call == call ? 1 : 0;
    return n;
}

// What identifies a take once decoded: its length, rate and pitch centre, in the order the bank keeps.
struct TakeShape
{
    int32_t numSamples;
    float sampleRate, rootHz;
    // Exact float comparison is intended: both sides come from decoding the same bytes, so there
    // is no rounding to allow for.
    bool operator== (const TakeShape& o) const
    {
        return numSamples == o.numSamples && sampleRate == o.sampleRate && rootHz == o.rootHz;
    }
};

// With a count of 0 the pointer is not followed, so a call without takes, whose pointer is null,
// gives an empty list.
std::vector<TakeShape> shapes (const CallTakes& takes)
{
    std::vector<TakeShape> out;
    for (int32_t i = 0; i < takes.count; ++i)
        out.push_back ({ takes.takes[i].numSamples, takes.takes[i].sampleRate, takes.takes[i].rootHz });
    return out;
}

// The embedded takes with some of them replaced: their bytes broken (the first 64 overwritten, so that no decoder
// recognises the stream) or gone. The replaced bytes live as long as the list.
struct AlteredTakes
{
    // A copy of the table, so changes stay within this object. The entries still point at the
    // embedded bytes until breakHeader redirects one.
    std::vector<TakeBank::EncodedTake> takes = TakeBank::embeddedTakes();
    // A list leaves its elements in place as it grows, so pointers into earlier blocks stay valid
    // when another take is broken.
    std::list<juce::MemoryBlock> keptBytes;

    // Works on a private copy of the bytes, as the embedded ones are shared by every bank. The
    // size stays as it was, so only the content is wrong; the minimum keeps the overwrite inside a
    // take shorter than 64 bytes.
    void breakHeader (size_t index)
    {
        auto& bytes = keptBytes.emplace_back (takes[index].data, takes[index].size);
        std::memset (bytes.getData(), 0x5a, std::min<size_t> (64, bytes.getSize()));
        takes[index].data = bytes.getData();
    }
    void empty (size_t index) { takes[index].size = 0; }
};
} // namespace

TEST (TakeBank, EachCallHasItsTakesWholeCallsOfSaneLengthAndRate)
{
    BorstenspielProcessor p;
    const auto& takes = ProcessorInspector { p }.settings().takes;

    const size_t fewest[] = { 8, 4, 4 };
    // Runs on across all three calls without being reset, which works only while the table lists
    // grunts, then oinks, then squeals. The asserted count below keeps it in step: a take left out
    // by the bank would shift every later comparison by one.
    auto table = TakeBank::embeddedTakes().begin();
    for (size_t c = 0; c < 3; ++c)
    {
        SCOPED_TRACE ("call " + std::to_string (c));
        EXPECT_GE (embeddedCount (callsInOrder[c]), fewest[c]);
        ASSERT_EQ ((size_t) takes[c].count, embeddedCount (callsInOrder[c])); // every embedded take decoded
        for (int32_t i = 0; i < takes[c].count; ++i, ++table)
        {
            SCOPED_TRACE ("take " + std::to_string (i));
            const auto& take = takes[c].takes[i];
            ASSERT_TRUE (take.isPlayable());
            EXPECT_EQ (table->call, callsInOrder[c]);
            EXPECT_EQ (take.rootHz, table->rootHz);
            EXPECT_TRUE (take.sampleRate == 11025.0f || take.sampleRate == 15000.0f || take.sampleRate == 44100.0f ||
                         take.sampleRate == 48000.0f)
                << take.sampleRate;
            // At 11025 Hz, for instance, the lower limit of 0.08 s is 882 samples.
            const float seconds = (float) take.numSamples / take.sampleRate;
            EXPECT_GE (seconds, 0.08f);
            EXPECT_LE (seconds, 1.2f);
            EXPECT_EQ (take.loopStartSeconds, 0.0f); // played once, start to end
            EXPECT_EQ (take.loopEndSeconds, 0.0f);

            float peak = 0.0f;
            bool finite = true;
            for (int32_t s = 0; s < take.numSamples; ++s)
            {
                finite = finite && std::isfinite (take.data[s]);
                peak = std::max (peak, std::abs (take.data[s]));
            }
            EXPECT_TRUE (finite);
            EXPECT_NEAR (peak, 0.9f, 1.0e-6f); // decoded as the recordings are
            // Cut with a fade at either end: a take starts and stops without a click.
            EXPECT_LT (std::abs (take.data[0]), 0.02f);
            EXPECT_LT (std::abs (take.data[take.numSamples - 1]), 0.02f);
        }
    }
}

TEST (TakeBank, EveryProcessorPlaysFromTheOneSharedBankAndRecordings)
{
    BorstenspielProcessor first, second;
    const auto& a = ProcessorInspector { first }.settings();
    const auto& b = ProcessorInspector { second }.settings();
    for (size_t c = 0; c < 3; ++c)
    {
        SCOPED_TRACE ("call " + std::to_string (c));
        // Two null pointers would compare equal below, so there must be takes first. The
        // comparisons are of addresses: equal copies would not pass.
        ASSERT_NE (a.takes[c].takes, nullptr);
        EXPECT_EQ (a.takes[c].takes, b.takes[c].takes);
        EXPECT_EQ (a.takes[c].count, b.takes[c].count);
        EXPECT_EQ (a.takes[c].takes, TakeBank::shared().takes()[c].takes);
        for (int32_t i = 0; i < a.takes[c].count; ++i)
            EXPECT_EQ (a.takes[c].takes[i].data, b.takes[c].takes[i].data);

        ASSERT_NE (a.calls[c].data, nullptr);
        EXPECT_EQ (a.calls[c].data, b.calls[c].data); // the recorded pig's recordings, decoded once too
    }
}

TEST (TakeBank, ATakeThatDoesNotDecodeIsLeftOutAndTheOthersStay)
{
    const auto& all = TakeBank::shared().takes();
    // Index in the table of the first take of a call, or the table's size if it has none. Adding n
    // gives the call's take n, because the takes of one call stand together.
    const auto firstOf = [] (Call call)
    {
        const auto& table = TakeBank::embeddedTakes();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].call == call)
                return i;
        return table.size();
    };
    const auto without = [&] (size_t c, std::initializer_list<size_t> dropped)
    {
        auto kept = shapes (all[c]);
        // Erases from the back, so that the positions still to be erased do not shift. The list
        // must therefore be ascending: for 0 and 2, take 2 goes first and take 0 is still at 0.
        for (auto i = std::rbegin (dropped); i != std::rend (dropped); ++i)
            kept.erase (kept.begin() + (long) *i);
        return kept;
    };

    struct Case
    {
        const char* name;
        std::function<void (AlteredTakes&)> alter;
        std::array<std::vector<TakeShape>, 3> expected;
    };
    const Case cases[] = {
        { "the first grunt broken",
          [&] (AlteredTakes& t) { t.breakHeader (firstOf (Call::grunt)); },
          { without (0, { 0 }), shapes (all[1]), shapes (all[2]) } },
        { "the third oink without bytes, the last squeal broken",
          [&] (AlteredTakes& t)
          {
              // Two past the first oink is the oink at position 2, the one left out of the
              // expected list below. Likewise the first squeal plus count minus 1 is the last
              // squeal.
              t.empty (firstOf (Call::oink) + 2);
              t.breakHeader (firstOf (Call::squeal) + (size_t) all[2].count - 1);
          },
          { shapes (all[0]), without (1, { 2 }), without (2, { (size_t) all[2].count - 1 }) } },
        { "every squeal broken",
          [&] (AlteredTakes& t)
          {
              for (int32_t i = 0; i < all[2].count; ++i)
                  t.breakHeader (firstOf (Call::squeal) + (size_t) i);
          },
          { shapes (all[0]), shapes (all[1]), {} } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the bank and so destroyed after it: the altered bytes outlive the bank
        // that was built from them.
        AlteredTakes altered;
        c.alter (altered);
        const TakeBank bank { altered.takes };
        for (size_t call = 0; call < 3; ++call)
        {
            SCOPED_TRACE ("call " + std::to_string (call));
            const auto& takes = bank.takes()[call];
            EXPECT_TRUE (shapes (takes) == c.expected[call]);
            EXPECT_EQ (takes.takes == nullptr, c.expected[call].empty()); // no takes: nothing to point at
            for (int32_t i = 0; i < takes.count; ++i)
                EXPECT_TRUE (takes.takes[i].isPlayable());
        }
    }

    // An empty table is valid input: the bank still has its entry for each call, with a null
    // pointer and a count of 0.
    const TakeBank none { {} };
    for (const auto& takes : none.takes())
    {
        EXPECT_EQ (takes.takes, nullptr);
        EXPECT_EQ (takes.count, 0);
    }
}

TEST (EmbeddedTakes, EveryTakeFileIsListedOnceUnderItsCallAndCredited)
{
    // The path is fixed at build time, so the source tree must still be there when the test runs.
    const juce::File source (BORSTENSPIEL_SOURCE_DIR);
    const auto credits = source.getChildFile ("resources/CREDITS.md").loadFileAsString();
    const auto copyright = source.getChildFile ("project/linux/copyright").loadFileAsString();
    const auto& table = TakeBank::embeddedTakes();
    const char* callNames[] = { "grunt-", "oink-", "squeal-" };

    // The loop uses one index for the table and for the resource lists, so their lengths must
    // agree before it starts.
    ASSERT_EQ ((size_t) TakeFiles::namedResourceListSize, table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const juce::String file = TakeFiles::originalFilenames[i];
        SCOPED_TRACE (file);
        int size = 0;
        // The same address, not just the same content: the table refers to the resource itself. It
        // also ties the order of the table to the order of the resource list.
        EXPECT_EQ (table[i].data, TakeFiles::getNamedResource (TakeFiles::namedResourceList[i], size));
        EXPECT_EQ (table[i].size, (size_t) size);
        EXPECT_TRUE (file.startsWith (callNames[recordingIndex (table[i].call)]) && file.endsWith (".ogg"));
        EXPECT_TRUE (source.getChildFile ("resources/takes/" + file).existsAsFile());
        EXPECT_TRUE (credits.contains ("| `" + file + "` |"));
        // The space before and the line end after make this match a whole entry, not part of a
        // longer file name.
        EXPECT_TRUE (copyright.contains (" resources/takes/" + file + "\n"));
    }
}
