// The knobs a sounding note hears: a moved one reaches its value in a straight line over its glide and lands on it
// exactly, a move during a glide starts from where the knob is heard, the rest stay exactly where they are, and the
// choices follow at once.

#include "voice/KnobGlide.h"

#include <gtest/gtest.h>

using namespace borstenspiel;

TEST (KnobGlide, AMovedKnobGoesStraightToItsValueAndLandsExactly)
{
    SoundParameters set;
    set.age = 0.0f;
    set.rough = 0.35f;
    SoundParameters heard;
    KnobGlide knobs;
    knobs.start (heard, set);
    EXPECT_FALSE (knobs.inProgress());

    set.age = 1.0f;
    set.style = PlayingStyle::natural;
    set.vary = 0.7f;
    const int32_t steps = KnobGlide::stepsAt (48000.0f, 16);
    EXPECT_EQ (steps, 60); // 20 ms of 16-sample steps at 48 kHz
    knobs.follow (heard, set, steps);
    EXPECT_EQ (heard.age, 0.0f) << "from the next control step on";
    EXPECT_EQ (heard.style, PlayingStyle::natural) << "a choice at once";
    EXPECT_EQ (heard.vary, 0.7f);
    for (int i = 1; i < steps; ++i)
    {
        knobs.advance (heard);
        EXPECT_NEAR (heard.age, (float) i / (float) steps, 1.0e-5f) << "step " << i;
        EXPECT_EQ (heard.rough, 0.35f) << "a knob left alone stays exactly where it is";
        ASSERT_TRUE (knobs.inProgress());
    }
    knobs.advance (heard);
    EXPECT_EQ (heard.age, 1.0f);
    EXPECT_FALSE (knobs.inProgress());
}

TEST (KnobGlide, AMoveDuringAGlideStartsFromWhereTheKnobIsHeard)
{
    SoundParameters set, heard;
    set.snout = 0.0f;
    KnobGlide knobs;
    knobs.start (heard, set);
    set.snout = 1.0f;
    knobs.follow (heard, set, 10);
    for (int i = 0; i < 4; ++i)
        knobs.advance (heard);
    const float halfway = heard.snout;
    EXPECT_NEAR (halfway, 0.4f, 1.0e-6f);
    set.snout = 0.0f;
    knobs.follow (heard, set, 10);
    knobs.advance (heard);
    EXPECT_NEAR (heard.snout, halfway - halfway / 10.0f, 1.0e-6f);
    for (int i = 1; i < 10; ++i)
        knobs.advance (heard);
    EXPECT_EQ (heard.snout, 0.0f);
    // Told the same value again, nothing moves.
    knobs.follow (heard, set, 10);
    EXPECT_FALSE (knobs.inProgress());
}
