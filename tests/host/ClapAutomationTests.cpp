// Automation as a CLAP host sends it, inside blocks, measured on the built plug-in's sound against the same render
// without the change: where a change lands (never before its sample, at most a control step after it) and how it
// glides (no step in the output), for every continuous parameter, both pigs, one note and a chord, blocks of 32, 512
// and 4096; and events on every sample of a block.

#include "support/ClapHost.h"
#include "support/Deliverables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr uint32_t changeBlockStart = 12288; // a multiple of every block size below: 0.256 s in

struct Playing
{
    bool recorded;
    bool chord; // four notes, or one
    uint32_t block;
};

std::string describe (const Playing& p)
{
    return std::string (p.recorded ? "recorded" : "synthetic") + (p.chord ? ", a chord of four" : ", one note") +
           ", blocks of " + std::to_string (p.block);
}

struct Change
{
    const char* parameter;
    double value; // in the parameter's own units
    uint32_t at;  // sample of the render
};

// A fresh instance plays from the start, with the change (if any) sent at its sample.
std::vector<float> render (const Playing& p, const Change* change, double seconds = 0.4)
{
    ClapHost::Library library (Deliverables::clapFile().getFullPathName().toStdString());
    ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
    if (! instance.created() || ! instance.activate (rate, p.block))
    {
        ADD_FAILURE() << "the instrument did not start: " << library.error();
        return {};
    }
    ClapHost::InputEvents events;
    if (const auto source = instance.parameterNamed ("Klang"))
        events.parameter (0, source->id, p.recorded ? 1.0 : 0.0, source->cookie);
    const int16_t keys[] = { 43, 55, 64, 79 };
    for (int i = 0; i < (p.chord ? 4 : 1); ++i)
        events.noteOn (0, i + 1, 0, p.chord ? keys[i] : 60, 0.8);
    if (change != nullptr)
    {
        const auto parameter = instance.parameterNamed (change->parameter);
        if (! parameter)
        {
            ADD_FAILURE() << "no parameter " << change->parameter;
            return {};
        }
        events.parameter (change->at, parameter->id, change->value, parameter->cookie);
    }
    return instance.render (seconds, p.block, events);
}

// The first sample at which two renders differ (their length if none does).
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return n;
}
} // namespace

TEST (ClapAutomation, AChangeLandsOnItsSampleNeverBeforeAndAtMostAControlStepAfter)
{
    for (const uint32_t block : { 512u, 4096u })
        for (const auto& [parameter, value] : { std::pair { "Lautstärke", -12.0 }, std::pair { "Alter", 1.0 } })
            for (const uint32_t offset : { 1u, 261u, 4095u })
            {
                const Playing p { false, false, block };
                const Change change { parameter, value, changeBlockStart + offset };
                SCOPED_TRACE (describe (p) + ": " + parameter + " at offset " + std::to_string (offset));
                const auto changed = render (p, &change), unchanged = render (p, nullptr);
                const size_t landed = firstDifference (changed, unchanged);
                ASSERT_LT (landed, changed.size()) << "the change is heard";
                EXPECT_GE (landed, (size_t) change.at) << "never before its sample";
                EXPECT_LE (landed, (size_t) change.at + 16) << "at most a control step after it";
            }
}

// Every continuous parameter moved to the end of its range farther from where it starts, while the notes sound:
// compared with the render without the move, the first 16 samples after it takes effect differ by at most 0.06.
TEST (ClapAutomation, EveryContinuousParameterGlidesWithoutAStep)
{
    const std::pair<const char*, double> moves[] = {
        { "Tonschärfe", 0.0 }, { "Stachel", 0.0 },  { "Alter", 1.0 }, { "Rauheit", 1.0 },      { "Schnauze", 0.0 },
        { "Atem", 1.0 },       { "Ausklang", 2.0 }, { "Stall", 1.0 }, { "Lautstärke", -24.0 }, { "Streuung", 1.0 },
    };
    for (const bool recorded : { false, true })
        for (const bool chord : { false, true })
            for (const uint32_t block : { 32u, 512u, 4096u })
            {
                const Playing p { recorded, chord, block };
                const auto unchanged = render (p, nullptr);
                for (const auto& [parameter, value] : moves)
                {
                    SCOPED_TRACE (describe (p) + ": " + parameter);
                    const Change change { parameter, value, changeBlockStart + 261 };
                    const auto changed = render (p, &change);
                    const size_t landed = firstDifference (changed, unchanged);
                    EXPECT_GE (landed, (size_t) change.at);
                    float largest = 0.0f;
                    for (size_t i = landed; i < std::min (landed + 16, changed.size()); ++i)
                        largest = std::max (largest, std::abs (changed[i] - unchanged[i]));
                    EXPECT_LE (largest, 0.06f);
                }
            }
}

// A note struck inside a block among parameter events sounds from its own sample, with the knobs as they stand there.
TEST (ClapAutomation, NotesAmongParameterEventsKeepTheirOwnSamples)
{
    for (const uint32_t block : { 512u, 4096u })
    {
        SCOPED_TRACE (block);
        const uint32_t noteAt = changeBlockStart + 300;
        const auto play = [block, noteAt] (bool withNote)
        {
            ClapHost::Library library (Deliverables::clapFile().getFullPathName().toStdString());
            ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
            EXPECT_TRUE (instance.created() && instance.activate (rate, block));
            const auto gain = instance.parameterNamed ("Lautstärke");
            const auto age = instance.parameterNamed ("Alter");
            ClapHost::InputEvents events;
            events.noteOn (0, 1, 0, 40, 0.8);
            events.parameter (changeBlockStart + 261, gain->id, -6.0, gain->cookie);
            if (withNote)
                events.noteOn (noteAt, 2, 0, 72, 0.8);
            events.parameter (changeBlockStart + 301, age->id, 1.0, age->cookie);
            return instance.render (0.4, block, events);
        };
        const auto with = play (true), without = play (false);
        EXPECT_EQ (firstDifference (with, without), (size_t) noteAt);
    }
}

// Events a host should not send: times out of order, and beyond the block. Nothing breaks, and the output stays
// finite and within full scale.
TEST (ClapAutomation, EventsOutOfOrderOrBeyondTheBlockBreakNothing)
{
    ClapHost::Library library (Deliverables::clapFile().getFullPathName().toStdString());
    ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
    ASSERT_TRUE (instance.created() && instance.activate (rate, 512));
    const auto gain = instance.parameterNamed ("Lautstärke");
    const auto age = instance.parameterNamed ("Alter");
    ASSERT_TRUE (gain.has_value() && age.has_value());
    std::vector<float> left, right;
    for (int block = 0; block < 40; ++block)
    {
        ClapHost::InputEvents events;
        events.noteOn (400, block, 0, (int16_t) (36 + block), 0.8);
        events.parameter (300, gain->id, block % 2 == 0 ? -20.0 : 3.0, gain->cookie);
        events.parameter (10, age->id, block % 3 == 0 ? -1.0 : 1.0, age->cookie);
        events.parameter (9000, gain->id, 6.0, gain->cookie); // beyond the block
        events.noteOff (100, block - 1, 0, (int16_t) (35 + block));
        ASSERT_TRUE (instance.process (512, events, left, right));
        for (const float x : left)
        {
            ASSERT_TRUE (std::isfinite (x));
            ASSERT_LE (std::abs (x), 1.0f);
        }
    }
}

// A host's automation at its densest: a gain event on every sample of a block, with a chord sounding.
TEST (ClapAutomation, AnEventOnEverySampleOfABlockIsFollowedToTheLast)
{
    ClapHost::Library library (Deliverables::clapFile().getFullPathName().toStdString());
    ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
    ASSERT_TRUE (instance.created() && instance.activate (rate, 512));
    const auto gain = instance.parameterNamed ("Lautstärke");
    ASSERT_TRUE (gain.has_value());
    ClapHost::InputEvents events;
    for (int key : { 43, 55, 64, 79 })
        events.noteOn (0, key, 0, (int16_t) key, 0.8);
    for (uint32_t i = 0; i < 512; ++i)
        events.parameter (changeBlockStart + i, gain->id, -24.0 + 24.0 * i / 511.0, gain->cookie);
    const auto audio = instance.render (0.4, 512, events);
    ASSERT_FALSE (audio.empty());
    EXPECT_TRUE (std::all_of (audio.begin(), audio.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_NEAR (instance.value (gain->id), 0.0, 1e-6) << "the last event's value stands";
}
