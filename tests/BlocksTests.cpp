#include "voice/VoiceCore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace borstenspiel;

TEST (Blocks, XorshiftFollowsTheThirteenSeventeenFiveSequence)
{
    Xorshift32 random;
    random.state = 1;
    EXPECT_EQ (random.nextBits(), 270369u);
    EXPECT_EQ (random.nextBits(), 67634689u);
    EXPECT_EQ (random.nextBits(), 2647435461u);

    // Draws map onto [-1, 1) and use the whole range.
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float r = random.next();
        ASSERT_GE (r, -1.0f);
        ASSERT_LT (r, 1.0f);
        lowest = std::min (lowest, r);
        highest = std::max (highest, r);
    }
    EXPECT_LT (lowest, -0.999f);
    EXPECT_GT (highest, 0.999f);
}

namespace
{
// Steady-state gain of a band for a sine at the given frequency.
float bandGain (float centre, float quality, float frequency, float sampleRate)
{
    SvfBand band;
    band.setBand (centre, quality, sampleRate);
    float peak = 0.0f;
    const int n = (int) sampleRate;
    for (int i = 0; i < n; ++i)
    {
        const float y = band.process (std::sin (2.0f * 3.14159265f * frequency * (float) i / sampleRate));
        if (i > n / 2)
            peak = std::max (peak, std::abs (y));
    }
    return peak;
}
} // namespace

TEST (Blocks, BandHasUnitGainAtItsCentreAndFallsAway)
{
    for (const float rate : { 22050.0f, 48000.0f, 192000.0f })
    {
        EXPECT_NEAR (bandGain (1000.0f, 5.0f, 1000.0f, rate), 1.0f, 0.01f) << rate;
        EXPECT_LT (bandGain (1000.0f, 5.0f, 4000.0f, rate), 0.1f) << rate;
        EXPECT_LT (bandGain (1000.0f, 5.0f, 250.0f, rate), 0.1f) << rate;
    }
    // A wider band passes more of a neighbour.
    EXPECT_GT (bandGain (1000.0f, 1.5f, 2000.0f, 48000.0f), 2.0f * bandGain (1000.0f, 6.0f, 2000.0f, 48000.0f));
}

TEST (Blocks, BandFrequencyIsKeptBetweenTenHertzAndNearNyquist)
{
    const float rate = 48000.0f;
    // Above the limit it behaves as a band at 0.45 of the rate, below 10 Hz as one at 10 Hz.
    EXPECT_NEAR (bandGain (30000.0f, 5.0f, 0.45f * rate, rate), 1.0f, 0.02f);
    EXPECT_NEAR (bandGain (1.0f, 1.0f, 10.0f, rate), 1.0f, 0.02f);
    EXPECT_NEAR (bandGain (-500.0f, 1.0f, 10.0f, rate), 1.0f, 0.02f);

    SvfBand band;
    band.setBand (std::nanf (""), 5.0f, rate);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (std::isfinite (band.process (std::sin ((float) i))));
}

TEST (Blocks, BurstLengthsShortenWithBreath)
{
    Xorshift32 random;
    const uint32_t before = random.state;
    EXPECT_EQ (nextBurstLength (0.0f, random), 0.0f);
    EXPECT_EQ (nextBurstLength (0.0199f, random), 0.0f);
    EXPECT_EQ (random.state, before); // no draw when there are no bursts

    const struct
    {
        float breath, centre;
    } cases[] = { { 0.02f, 3.0f * std::pow (0.1f, 0.02f) }, { 0.5f, 0.9487f }, { 1.0f, 0.3f } };
    for (const auto& c : cases)
    {
        float shortest = 100.0f, longest = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            const float length = nextBurstLength (c.breath, random);
            shortest = std::min (shortest, length);
            longest = std::max (longest, length);
        }
        EXPECT_GE (shortest, c.centre * 0.88f - 1.0e-4f) << c.breath;
        EXPECT_LE (longest, c.centre * 1.12f + 1.0e-4f) << c.breath;
        EXPECT_LT (shortest, c.centre * 0.9f) << c.breath;
        EXPECT_GT (longest, c.centre * 1.1f) << c.breath;
    }
    EXPECT_NE (random.state, before);
}

namespace
{
VoiceCore coreWithBreath (float breath)
{
    VoiceCore core;
    NoteStart start;
    start.sampleRate = 48000.0f;
    start.parameters.breath = breath;
    core.beginNote (start);
    core.burstLength = nextBurstLength (breath, core.random);
    return core;
}
} // namespace

TEST (Blocks, BurstsRenewWhenTheyRunOutButNotDuringRelease)
{
    for (const auto order : { VoiceCore::BurstOrder::recorded, VoiceCore::BurstOrder::synthetic })
    {
        auto core = coreWithBreath (1.0f);
        const float first = core.burstLength;
        int renewals = 0, steps = 0;
        while (renewals == 0 && steps < 100000)
        {
            renewals += core.advanceBursts (order) ? 1 : 0;
            ++steps;
        }
        EXPECT_NEAR (steps * core.controlStepSeconds(), first, core.controlStepSeconds());
        EXPECT_LT (core.burstTime, 1.0e-6f);

        core.releasing = true;
        for (int i = 0; i < 20000; ++i)
            ASSERT_FALSE (core.advanceBursts (order));
    }
}

TEST (Blocks, BurstsSwitchedOnMidNoteStartLateEnoughToBeHeard)
{
    for (const auto order : { VoiceCore::BurstOrder::recorded, VoiceCore::BurstOrder::synthetic })
    {
        auto core = coreWithBreath (0.0f);
        for (int i = 0; i < 30000; ++i) // ten seconds of steady tone
            core.advanceBursts (order);
        EXPECT_EQ (core.burstLength, 0.0f);

        core.parameters.breath = 1.0f;
        core.advanceBursts (order);
        EXPECT_GE (core.burstLength, core.burstTime + 0.05f);
        EXPECT_GT (core.burstTime, 9.0f); // the clock kept running: the gap comes at once, after 50 ms
    }
}

TEST (Blocks, ARunOutBurstAsBreathStopsRestartsOnlyTheSyntheticContour)
{
    for (const auto order : { VoiceCore::BurstOrder::recorded, VoiceCore::BurstOrder::synthetic })
    {
        auto core = coreWithBreath (1.0f);
        core.burstTime = core.burstLength; // runs out at the next step
        core.parameters.breath = 0.0f;
        const bool renewed = core.advanceBursts (order);
        EXPECT_EQ (core.burstLength, 0.0f);
        if (order == VoiceCore::BurstOrder::synthetic)
        {
            EXPECT_TRUE (renewed);
            EXPECT_EQ (core.burstTime, 0.0f);
        }
        else
        {
            EXPECT_FALSE (renewed);
            EXPECT_GT (core.burstTime, 0.0f);
        }
    }
}

TEST (Blocks, OutputChainLevelsLoudAndQuietInputs)
{
    for (const float amplitude : { 0.05f, 1.0f, 8.0f })
    {
        auto core = coreWithBreath (0.0f);
        core.setDrive (1.0f);
        core.updateEnvelope (0.02f);
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = core.finishSample (amplitude * std::sin (0.05f * (float) i), 1.0f);
            if (i > 24000)
                peak = std::max (peak, std::abs (y));
        }
        // Level control holds the mean square near 0.25 unless the gain limits (0.3 .. 5) are reached.
        if (amplitude == 1.0f)
        {
            EXPECT_NEAR (peak, std::tanh (0.7071f) / std::tanh (1.0f), 0.02f);
        }
        // The saturation is normalised to tanh (drive), so a very loud input may reach 1 / tanh (1).
        EXPECT_GT (peak, 0.2f) << amplitude;
        EXPECT_LE (peak, 1.0f / std::tanh (1.0f)) << amplitude;
    }
}
