// The pig pen: which pig a key wakes, how its activity rises and falls, when it repaints, and what its bubbles
// and labels say, in standard tuning and in others.

#include "editor/PigStall.h"
#include "support/Gui.h"
#include "support/PigStallInspector.h"
#include "support/Scales.h"

#include <cmath>
#include <limits>

using namespace borstenspiel;

namespace
{
constexpr int penWidth = 948;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
constexpr int penHeight = 226;

class PigPenTest : public GuiTest
{
protected:
    PigPenTest()
    {
        stall.setBounds (0, 0, penWidth, penHeight);
        stall.setVisible (true);
        restingPicture = paintOf (stall);
    }

    // The speech bubble's box of a pen in the pen's own coordinates.
    static juce::Rectangle<int> bubbleBox (int pen)
    {
        const auto column = (float) penWidth / 7.0f;
        const auto ground = (float) penHeight - 38.0f;
        const auto top = std::max (ground - 100.0f * PigPen::pigScaleForPen (pen) - 46.0f, 6.0f);
        return juce::Rectangle<float> ((float) pen * column + 7.0f, top, column - 14.0f, 40.0f)
            .getSmallestIntegerContainer();
    }

    bool bubbleShows (int penIndex)
    {
        return largestPixelDifference (paintOf (stall), restingPicture, bubbleBox (penIndex)) > 0;
    }

    juce::MidiKeyboardState keys;
    std::atomic<float> call { 0.0f };
    PigStall stall { keys, &call };
    PigStallInspector pen { stall };
    juce::Image restingPicture;
};

TEST_F (PigPenTest, ActivityRisesAndFallsByTheSameFactorPerTickAndTheBubbleGoesOnTheNinthTick)
{
    EXPECT_EQ (pen.timerInterval(), 33);
    bool takesClicks = true, childrenTakeClicks = true;
    stall.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks || childrenTakeClicks);

    keys.noteOn (1, 60, 1.0f);
    pen.tick();
    EXPECT_NEAR (pen.activity (3), 0.35f, 1e-6f);
    pen.tick();
    EXPECT_NEAR (pen.activity (3), 0.35f + 0.65f * 0.35f, 1e-6f);
    pen.ticks (40);
    EXPECT_NEAR (pen.activity (3), 1.0f, 1e-6f);
    EXPECT_TRUE (bubbleShows (3));
    for (int other : { 0, 1, 2, 4, 5, 6 })
        EXPECT_EQ (pen.activity (other), 0.0f) << other;

    keys.noteOff (1, 60, 0.0f);
    auto* counter = &countRepaintsOf (stall);

    for (int tick = 1; tick <= 20; ++tick)
    {
        pen.tick();
        const auto expected = tick < 15 ? std::pow (0.65f, (float) tick) : 0.0f;
        EXPECT_NEAR (pen.activity (3), expected, 2e-6f) << "tick " << tick;
        // Repaints on every tick up to the one that brings the activity to rest, none after it.
        EXPECT_EQ (counter->count, std::min (tick, 15)) << "tick " << tick;

        if (tick == 8 || tick == 9)
        {
            stall.setCachedComponentImage (nullptr);
            EXPECT_EQ (bubbleShows (3), tick == 8) << "tick " << tick;
            counter = &countRepaintsOf (stall, tick);
        }
    }

    EXPECT_EQ (pen.lastNote (3), 60); // kept after the release
}

TEST_F (PigPenTest, NotesOutsideTheSevenOctavesMoveNothingAndAnIdlePenStopsRepainting)
{
    for (int note = 0; note < 24; ++note)
        keys.noteOn (1, note, 1.0f);
    for (int note = 108; note < 128; ++note)
        keys.noteOn (1, note, 1.0f);

    auto& counter = countRepaintsOf (stall);
    pen.ticks (12);

    for (int p = 0; p < PigPen::numPens; ++p)
    {
        EXPECT_EQ (pen.activity (p), 0.0f) << p;
        EXPECT_EQ (pen.lastNote (p), -1) << p;
    }
    EXPECT_EQ (counter.count, 1); // the resting frame after opening, then nothing

    stall.setCachedComponentImage (nullptr);
    EXPECT_EQ (largestPixelDifference (paintOf (stall), restingPicture, stall.getLocalBounds()), 0);
}

TEST_F (PigPenTest, EachOctaveWakesItsOwnPigOnAnyChannelAndItsHighestHeldNoteWins)
{
    struct Case
    {
        int channel;
        std::vector<int> notes;
        int pen;
        int shownNote;
    };
    const Case cases[] = {
        { 1, { 24 }, 0, 24 }, { 16, { 35 }, 0, 35 },        { 9, { 48, 55 }, 2, 55 }, { 2, { 59, 50 }, 2, 59 },
        { 1, { 60 }, 3, 60 }, { 5, { 72, 83, 80 }, 4, 83 }, { 11, { 96 }, 6, 96 },    { 1, { 107 }, 6, 107 },
    };

    for (const auto& c : cases)
    {
        keys.reset();
        for (auto note : c.notes)
            keys.noteOn (c.channel, note, 1.0f);
        pen.tick();

        EXPECT_GT (pen.activity (c.pen), 0.3f) << "channel " << c.channel << " note " << c.notes[0];
        EXPECT_EQ (pen.lastNote (c.pen), c.shownNote) << "channel " << c.channel;
    }
}

TEST_F (PigPenTest, TheBubbleNamesTheChosenCallAndOutOfRangeChoicesAreHeldWithinTheFour)
{
    keys.noteOn (1, 60, 1.0f);
    pen.ticks (20);

    auto pictureWithCall = [this] (float value)
    {
        call.store (value);
        return paintOf (stall);
    };

    const auto byAge = pictureWithCall (0.0f);
    const auto grunt = pictureWithCall (1.0f);
    const auto oink = pictureWithCall (2.0f);
    const auto squeal = pictureWithCall (3.0f);
    const auto box = bubbleBox (3);

    // Note 60 under "Nach Alter" oinks: the same bubble as "Oink", another than "Grunzen" or "Quieken".
    EXPECT_EQ (largestPixelDifference (byAge, oink, box), 0);
    EXPECT_GT (largestPixelDifference (byAge, grunt, box), 100);
    EXPECT_GT (largestPixelDifference (oink, squeal, box), 100);

    const auto bounds = stall.getLocalBounds();
    EXPECT_EQ (largestPixelDifference (pictureWithCall (7.0f), squeal, bounds), 0);
    EXPECT_EQ (largestPixelDifference (pictureWithCall (1.9f), grunt, bounds), 0);
    EXPECT_EQ (largestPixelDifference (pictureWithCall (-2.0f), byAge, bounds), 0);
    EXPECT_EQ (largestPixelDifference (pictureWithCall (std::numeric_limits<float>::quiet_NaN()), byAge, bounds), 0);
}

TEST_F (PigPenTest, OnlyTheBoarDrawsTheIvoryTusk)
{
    const auto column = penWidth / 7;
    const juce::Colour ivory (0xfffff3d6);

    for (int p = 0; p < PigPen::numPens; ++p)
    {
        int ivoryPixels = 0;
        for (int y = 0; y < penHeight; ++y)
            for (int x = p * column; x < (p + 1) * column; ++x)
                ivoryPixels += colourDistance (restingPicture.getPixelAt (x, y), ivory) <= 6 ? 1 : 0;

        if (p == 0)
            EXPECT_GE (ivoryPixels, 3);
        else
            EXPECT_EQ (ivoryPixels, 0) << "pen " << p;
    }
}

TEST_F (PigPenTest, AKeyTheTuningLeavesSilentWakesNoPigAndTheBubblesFollowTheTuning)
{
    keys.noteOn (1, 61, 1.0f);
    pen.ticks (20);
    ASSERT_TRUE (bubbleShows (3));

    // Just intonation leaves C sharp out: the key held goes quiet at once.
    stall.setKeyPitches (Scales::tuningOf (Scales::just, Scales::justMap).pitches);
    EXPECT_FALSE (bubbleShows (3));
    pen.ticks (20);
    EXPECT_EQ (pen.activity (3), 0.0f);
    EXPECT_FALSE (bubbleShows (3));
    EXPECT_EQ (stall.callingPigs(), "Alle Schweine schweigen");

    // A key of the same octave that sounds wakes the pig, at the frequency the tuning gives it.
    keys.noteOn (1, 60, 1.0f);
    pen.ticks (20);
    EXPECT_EQ (pen.lastNote (3), 60);
    EXPECT_TRUE (bubbleShows (3));
    EXPECT_EQ (stall.callingPigs(), utf8 ("Es rufen Jungsau: Oink! C4 · 264 Hz"));

    stall.setKeyPitches (KeyPitches::standard());
    pen.tick();
    EXPECT_EQ (pen.lastNote (3), 61);
    EXPECT_EQ (stall.callingPigs(), utf8 ("Es rufen Jungsau: Oink! C#4 · 277 Hz"));
}

TEST (PigPenTexts, TheBubbleNamesTheKeyAndTheFrequencyItsTuningGivesIt)
{
    const auto nineteen = Scales::tuningOf (Scales::nineteenToneEqual()).pitches;
    const auto just = Scales::tuningOf (Scales::just, Scales::justMap).pitches;
    struct Case
    {
        const KeyPitches& pitches;
        int note;
        const char* frequency;
        const char* line;
    };
    const Case cases[] = {
        // From middle C at 261.6256 Hz, one nineteenth of an octave per key.
        { nineteen, 60, "262 Hz", "C4 · 262 Hz" },
        { nineteen, 61, "271 Hz", "C#4 · 271 Hz" },
        { nineteen, 79, "523 Hz", "G5 · 523 Hz" },
        { nineteen, 24, "70.4 Hz", "C1 · 70.4 Hz" },
        // Pure ratios to C at 264 Hz, A at 440 Hz.
        { just, 69, "440 Hz", "A4 · 440 Hz" },
        { just, 62, "297 Hz", "D4 · 297 Hz" },
        { just, 40, "82.5 Hz", "E2 · 82.5 Hz" },
        // C sharp is left out: it sounds at no frequency.
        { just, 61, "", "" },
        { just, 25, "", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (PigPen::frequencyText (c.note, c.pitches), c.frequency) << c.note;
        EXPECT_EQ (PigPen::bubbleDetailLine (c.note, c.pitches), utf8 (c.line)) << c.note;
    }
}

TEST (PigPenTexts, NoteNamesFrequenciesAndBubbleLines)
{
    const std::pair<int, const char*> names[] = {
        { 60, "C4" }, { 24, "C1" }, { 35, "B1" }, { 61, "C#4" }, { 107, "B7" }, { 0, "C-1" }, { -1, "" }, { 128, "" },
    };
    for (const auto& [note, name] : names)
        EXPECT_EQ (PigPen::noteLabel (note), name) << note;

    const std::pair<int, const char*> frequencies[] = {
        { 24, "32.7 Hz" }, { 43, "98.0 Hz" }, { 44, "104 Hz" }, { 45, "110 Hz" }, { 69, "440 Hz" }, { 107, "3951 Hz" },
    };
    for (const auto& [note, text] : frequencies)
        EXPECT_EQ (PigPen::frequencyText (note), text) << note;

    struct Line
    {
        int choice;
        int note;
        const char* text;
    };
    const Line lines[] = {
        { 0, 24, "Grunz!" },   { 0, 47, "Grunz!" }, { 0, 48, "Oink!" },  { 0, 71, "Oink!" },
        { 0, 72, "Quiiiek!" }, { 1, 60, "Grunz!" }, { 2, 100, "Oink!" }, { 3, 30, "Quiiiek!" },
    };
    for (const auto& line : lines)
        EXPECT_EQ (PigPen::bubbleCallLine (Call (line.choice), line.note), line.text)
            << line.choice << " " << line.note;

    EXPECT_EQ (PigPen::callBubbleText (Call (0)), "");
    EXPECT_EQ (PigPen::callBubbleText (Call (4)), "");
    EXPECT_EQ (PigPen::bubbleDetailLine (60), juce::String::fromUTF8 ("C4 · 262 Hz"));
    EXPECT_EQ (PigPen::bubbleDetailLine (55), juce::String::fromUTF8 ("G3 · 196 Hz"));

    EXPECT_FLOAT_EQ (PigPen::pigScaleForPen (0), 0.86f);
    EXPECT_FLOAT_EQ (PigPen::pigScaleForPen (3), 0.65f);
    EXPECT_FLOAT_EQ (PigPen::pigScaleForPen (6), 0.44f);
}
} // namespace
