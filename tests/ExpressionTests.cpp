// Per-note expression as players' gear sends it: bend ranges set by RPN, MPE zones, pressure and timbre, heard
// on rendered audio.

#include "engine/ExpressionChannels.h"
#include "support/AllocationCounter.h"
#include "support/Pitch.h"
#include "support/ProcessorInspector.h"
#include "support/Render.h"
#include "support/Spectrum.h"
#include "support/SteadyPig.h"
#include "support/VoiceRig.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

using namespace borstenspiel;

namespace
{
const char* nameOf (Source s)
{
    return s == Source::synthetic ? "synthetic" : "recorded";
}

// How one render is made: which pig, at which rate, in blocks of which size.
struct Take
{
    Source source;
    double rate;
    int block;
};

std::string describe (const Take& t)
{
    return std::string (nameOf (t.source)) + " at " + std::to_string ((int) t.rate) + " Hz in blocks of " +
           std::to_string (t.block);
}

// Both pigs at both rates, in blocks from one sample to the largest a host hands over.
const Take takes[] = {
    { Source::synthetic, 44100.0, 1 }, { Source::recorded, 44100.0, 8192 }, { Source::synthetic, 96000.0, 8192 },
    { Source::recorded, 96000.0, 1 },  { Source::synthetic, 44100.0, 333 }, { Source::recorded, 96000.0, 64 },
};

// MIDI at moments in seconds; messages at the same moment keep their order.
using Timeline = std::vector<std::pair<double, juce::MidiMessage>>;

void add (Timeline& timeline, double seconds, const std::vector<juce::MidiMessage>& messages)
{
    for (const auto& m : messages)
        timeline.push_back ({ seconds, m });
}

// The left channel of a performance rendered as a host would, block by block, each event in its block at its
// sample.
std::vector<float> perform (const Take& take, const Timeline& timeline, double seconds,
                            void (*setUp) (BorstenspielProcessor&, Source) = steady)
{
    BorstenspielProcessor p;
    setUp (p, take.source);
    Renderer r (p, take.rate, take.block, 1);
    const int total = (int) std::lround (seconds * take.rate);
    size_t next = 0;
    for (int done = 0; done < total; done += take.block)
    {
        const int len = std::min (take.block, total - done);
        MidiEvents events;
        for (; next < timeline.size(); ++next)
        {
            const int at = (int) std::lround (timeline[next].first * take.rate);
            if (at >= done + len)
                break;
            events.push_back ({ std::max (0, at - done), timeline[next].second });
        }
        r.block (len, events);
    }
    return r.channel (0);
}

// Where a held grunt's pitch has settled: for the synthetic pig over whole cycles of its vibrato once it has faded
// in, for the recorded pig once the recording's first replay has passed.
double settledHz (const std::vector<float>& audio, const Take& take, double nominalHz, double periods = 4.0)
{
    return take.source == Source::synthetic
               ? Pitch::meanFrequency (audio, take.rate, nominalHz, 0.7, 0.7 + 4.0 / 4.2, periods)
               : Pitch::meanFrequency (audio, take.rate, nominalHz, 0.5, 1.4, periods);
}
constexpr double heldSeconds = 1.75;
} // namespace

// In an MPE zone a member channel bends 48 semitones either way, so 7/48 of the wheel is a fifth; the note on
// another member channel, whose wheel stays in the middle, holds its pitch. Measured with a window of 16 periods,
// which leaves out the other note's partials (131 Hz away at the least).
TEST (Expression, AMemberChannelBendsItsOwnNoteFortyEightSemitonesEitherWay)
{
    for (const auto& take : takes)
    {
        SCOPED_TRACE (describe (take));
        Timeline timeline;
        add (timeline, 0.0, mpeZone (1, 15));
        timeline.push_back ({ 0.0, on (60, 1.0f, 2) });
        timeline.push_back ({ 0.0, on (72, 1.0f, 3) });
        timeline.push_back ({ 0.0, juce::MidiMessage::pitchWheel (4, 16383) }); // a channel with no note
        timeline.push_back ({ 0.1, juce::MidiMessage::pitchWheel (2, wheelFor (7.0 / 48.0)) });
        const auto audio = perform (take, timeline, heldSeconds);

        EXPECT_NEAR (Pitch::cents (settledHz (audio, take, Pitch::keyHz (67), 16.0), Pitch::keyHz (67)), 0.0, 3.0);
        EXPECT_NEAR (Pitch::cents (settledHz (audio, take, Pitch::keyHz (72), 16.0), Pitch::keyHz (72)), 0.0, 3.0);
    }
}

// RPN 0 sets a channel's bend range; without it the wheel spans two semitones as it always has.
TEST (Expression, TheBendRangeIsWhatRegisteredParameterZeroSets)
{
    const struct
    {
        const char* what;
        std::vector<juce::MidiMessage> before;
        int wheel;
        double semitones;
    } cases[] = {
        { "no RPN, full bend", {}, 16383, 2.0 },
        { "RPN 0 = 12, full bend", bendRange (1, 12), 16383, 12.0 },
        { "RPN 0 = 12 with a fine part of 0, full bend down", bendRange (1, 12, 0), 0, -12.0 },
    };
    for (const auto& take : takes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (describe (take) + ", " + c.what);
            Timeline timeline;
            add (timeline, 0.0, c.before);
            timeline.push_back ({ 0.0, juce::MidiMessage::pitchWheel (1, c.wheel) });
            timeline.push_back ({ 0.0, on (60) });
            const double expected = Pitch::keyHz (60.0 + c.semitones);
            EXPECT_NEAR (Pitch::cents (settledHz (perform (take, timeline, heldSeconds), take, expected), expected),
                         0.0, 3.0);
        }
}

namespace
{
// The largest step from one sample to the next between two moments.
float largestStep (const std::vector<float>& x, double rate, double from, double to)
{
    float largest = 0.0f;
    const auto first = (size_t) (from * rate), last = std::min (x.size(), (size_t) (to * rate));
    for (size_t i = first + 1; i < last; ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

// How long the level of one render against another takes to go 10 % to 90 % of the way from where it stands at
// the first moment to where it ends, read in windows of one period of middle C every millisecond.
double transitionSeconds (const std::vector<float>& x, const std::vector<float>& reference, double rate, double from,
                          double to)
{
    const auto window = (size_t) std::lround (rate / Pitch::keyHz (60));
    const auto ratioAt = [&] (double t)
    {
        const auto start = (size_t) (t * rate);
        return Audio::rms (x, start, start + window) / Audio::rms (reference, start, start + window);
    };
    std::vector<double> ratios;
    for (double t = from; t < to; t += 0.001)
        ratios.push_back (ratioAt (t));
    const double first = ratios.front(), last = ratios.back();
    const auto reached = [&] (double share)
    {
        for (size_t i = 0; i < ratios.size(); ++i)
            if ((ratios[i] - first) / (last - first) >= share)
                return (double) i * 0.001;
        return to - from;
    };
    return reached (0.9) - reached (0.1);
}

double levelDb (const std::vector<float>& x, double rate, double from, double to)
{
    return juce::Decibels::gainToDecibels (Audio::rms (x, (size_t) (from * rate), (size_t) (to * rate)));
}

// How bright a sound is: the share of its power above 1 kHz.
double brightness (const std::vector<float>& x, double rate, double from, double to)
{
    return Spectrum::shareOfPowerAbove (1000.0, x, rate, from, to);
}

// The pigs as they are shipped, with their roughness and breathing.
void asShipped (BorstenspielProcessor& p, Source source)
{
    setParameter (p, "source", source == Source::recorded ? 1.0f : 0.0f);
    setParameter (p, "stall", 0.0f);
    setParameter (p, "call", 2.0f); // an oink
}

Timeline pressedNote (int pressureAtStart)
{
    return { { 0.0, juce::MidiMessage::channelPressureChange (1, pressureAtStart) }, { 0.0, on (60, 0.6f) } };
}
} // namespace

// Pressure makes the call louder and rougher: up to 6 dB more at full pressure (measured 5.6 to 5.7 dB for both
// pigs, the roughness taking some back). Pressed and let go at once within the note, it glides: the level takes
// 21 to 43 ms to rise and 35 to 67 ms to fall (10 % to 90 %), and no step from one sample to the next is larger
// than the note's own largest step without pressure or with full pressure throughout.
TEST (Expression, PressureMakesTheCallLouderWithoutAClick)
{
    for (const auto& take : takes)
    {
        SCOPED_TRACE (describe (take));
        const auto unpressed = perform (take, pressedNote (0), heldSeconds, asShipped);
        const auto pressed = perform (take, pressedNote (127), heldSeconds, asShipped);
        auto pressing = pressedNote (0);
        pressing.push_back ({ 0.6, juce::MidiMessage::channelPressureChange (1, 127) });
        pressing.push_back ({ 1.2, juce::MidiMessage::channelPressureChange (1, 0) });
        const auto pressedOnce = perform (take, pressing, heldSeconds, asShipped);

        const double louder = levelDb (pressed, take.rate, 0.3, 1.5) - levelDb (unpressed, take.rate, 0.3, 1.5);
        EXPECT_GT (louder, 4.5);
        EXPECT_LT (louder, 6.5);

        const float ownSteps = std::max (largestStep (unpressed, take.rate, 0.0, heldSeconds),
                                         largestStep (pressed, take.rate, 0.0, heldSeconds));
        EXPECT_LE (largestStep (pressedOnce, take.rate, 0.0, heldSeconds), ownSteps);
        // The level glides there and back: a jump in one sample would take one period of the window.
        const double rise = transitionSeconds (pressedOnce, unpressed, take.rate, 0.6, 0.9);
        const double fall = transitionSeconds (pressedOnce, unpressed, take.rate, 1.2, 1.5);
        EXPECT_GT (rise, 0.01);
        EXPECT_LT (rise, 0.1);
        EXPECT_GT (fall, 0.01);
        EXPECT_LT (fall, 0.1);
        // And it was pressed: louder while pressed, as loud as before after.
        EXPECT_GT (levelDb (pressedOnce, take.rate, 0.8, 1.15) - levelDb (unpressed, take.rate, 0.8, 1.15), 4.0);
        EXPECT_NEAR (levelDb (pressedOnce, take.rate, 1.4, 1.7), levelDb (unpressed, take.rate, 1.4, 1.7), 1.0);
    }
}

// Controller 74 moves the throat: towards the snout the call brightens, the other way it darkens. Measured, the
// share of power above 1 kHz at controller 74 = 0, 64 and 127: synthetic oink 2.0, 4.2 and 6.6 %, recorded oink
// 5.5, 6.5 and 9.6 % (at 44.1 kHz; at 96 kHz within 0.1 and 1.1 points of these).
TEST (Expression, TimbreMovesTheThroatTowardsTheSnout)
{
    for (const auto& take : takes)
    {
        SCOPED_TRACE (describe (take));
        const auto withTimbre = [&] (int value)
        {
            const Timeline timeline { { 0.0, controller (74, value) }, { 0.0, on (60, 0.8f) } };
            return brightness (perform (take, timeline, 1.0, asShipped), take.rate, 0.3, 1.0);
        };
        const double dark = withTimbre (0), middle = withTimbre (64), bright = withTimbre (127);
        EXPECT_GT (middle, dark * 1.1);
        EXPECT_GT (bright, middle * 1.3);
    }
}

// What a note hears of the channels, message by message: ranges, zones, the manager's share and bad input.
TEST (Expression, ChannelsAnswerHowEachNoteIsPlayed)
{
    const auto send = [] (ExpressionChannels& channels, const std::vector<juce::MidiMessage>& messages)
    {
        for (const auto& m : messages)
            channels.controller (m.getChannel(), m.getControllerNumber(), m.getControllerValue());
    };
    const struct
    {
        const char* what;
        std::vector<juce::MidiMessage> controllers;
        int wheelChannel, wheel;
        int noteChannel;
        double bend;
    } cases[] = {
        { "no RPN", {}, 1, 16383, 1, 2.0 * 8191 / 8192 },
        { "RPN 0 with cents", bendRange (1, 7, 50), 1, 0, 1, -7.5 },
        { "RPN 0 above 96 semitones", bendRange (1, 120), 1, 0, 1, -96.0 },
        { "half an RPN: only its high part", { controller (101, 0), controller (6, 24) }, 1, 0, 1, -2.0 },
        { "an NRPN's data",
          { controller (101, 0), controller (100, 0), controller (99, 0), controller (6, 24) },
          1,
          0,
          1,
          -2.0 },
        { "data after the null RPN",
          { bendRange (1, 12)[0], bendRange (1, 12)[1], controller (101, 127), controller (100, 127),
            controller (6, 24) },
          1,
          0,
          1,
          -2.0 },
        { "reset all controllers",
          { bendRange (1, 12)[0], bendRange (1, 12)[1], bendRange (1, 12)[2], controller (121, 0) },
          1,
          0,
          1,
          -2.0 },
        { "lower zone member", mpeZone (1, 15), 2, 0, 2, -48.0 },
        { "MPE with 16 members takes 15", mpeZone (1, 16), 16, 0, 16, -48.0 },
        { "upper zone member", mpeZone (16, 3), 13, 0, 13, -48.0 },
        { "outside the upper zone", mpeZone (16, 3), 12, 0, 12, -2.0 },
        { "the manager bends the zone", mpeZone (1, 4), 1, 0, 5, -2.0 },
        { "the manager does not bend beyond its zone", mpeZone (1, 4), 1, 0, 6, 0.0 },
        { "a member's range by RPN 0", followedBy (mpeZone (1, 15), bendRange (3, 24)), 2, 0, 2, -24.0 },
        { "a zone ended", followedBy (mpeZone (1, 15), mpeZone (1, 0)), 2, 0, 2, -2.0 },
        { "an upper zone takes its manager from the lower", followedBy (mpeZone (1, 15), mpeZone (16, 5)), 16, 0, 16,
          -2.0 },
        { "RPN 6 on another channel is no zone", mpeZone (2, 15), 3, 0, 3, -2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExpressionChannels channels;
        send (channels, c.controllers);
        channels.pitchWheel (c.wheelChannel, c.wheel);
        EXPECT_NEAR (channels.expressionOf (c.noteChannel, 60).bend, c.bend, 1.0e-5);
    }

    // Pressure: the key's own, its channel's, and the zone manager's, the most of them; timbre adds up.
    ExpressionChannels channels;
    send (channels, mpeZone (1, 15));
    channels.channelPressure (3, 40);
    channels.keyPressure (3, 61, 90);
    EXPECT_NEAR (channels.expressionOf (3, 61).pressure, 90.0 / 127.0, 1.0e-6);
    EXPECT_NEAR (channels.expressionOf (3, 62).pressure, 40.0 / 127.0, 1.0e-6);
    channels.channelPressure (1, 127);
    EXPECT_EQ (channels.expressionOf (3, 62).pressure, 1.0f);
    channels.noteStarts (3, 61);
    channels.channelPressure (1, 0);
    EXPECT_NEAR (channels.expressionOf (3, 61).pressure, 40.0 / 127.0, 1.0e-6);
    channels.controller (3, 74, 127);
    channels.controller (1, 74, 127);
    EXPECT_EQ (channels.expressionOf (3, 61).timbre, 1.0f);
    channels.controller (3, 74, 0);
    channels.controller (1, 74, 64);
    EXPECT_EQ (channels.expressionOf (3, 61).timbre, -1.0f);
    EXPECT_EQ (channels.expressionOf (17, 61), NoteExpression {});
}

namespace
{
// A CLAP host's note event as the bridge hands it to the processor.
clap_event_note clapNote (uint16_t type, uint32_t time, int32_t id, int16_t channel, int16_t key, double velocity = 0.8)
{
    return { { sizeof (clap_event_note), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 }, id, 0, channel, key, velocity };
}

clap_event_note_expression clapExpression (clap_note_expression what, uint32_t time, int32_t id, int16_t key,
                                           double value)
{
    return { { sizeof (clap_event_note_expression), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION, 0 },
             what,
             id,
             0,
             -1,
             key,
             value };
}

size_t firstSounding (const std::vector<float>& x, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}
} // namespace

// A host's own notes start at their sample in the block, whatever the block; an event the processor cannot play
// (no key, a channel beyond 16, a value that is not a number, a header shorter than its event, an event type of
// another kind) is passed over; a flood of expressions in one block keeps room for the notes after it; a stop
// for the note id ends the note; and none of it touches the heap.
TEST (HostNotes, StartAtTheirSampleAndTakeNothingTheyCannotPlay)
{
    for (const int block : { 1, 512, 8192 })
    {
        SCOPED_TRACE (block);
        BorstenspielProcessor p;
        steady (p, Source::synthetic);
        Renderer r (p, 48000.0, block);
        const int startAt = 700;
        long allocations = 0;
        const int total = 110400; // 2.3 s
        for (int done = 0; done < total; done += block)
        {
            const int len = std::min (block, total - done);
            std::vector<clap_event_note> notes;
            std::vector<clap_event_note_expression> expressions;
            if (done <= startAt && startAt < done + len)
            {
                const auto at = (uint32_t) (startAt - done);
                notes.push_back (clapNote (CLAP_EVENT_NOTE_ON, at, 5, 0, -1));  // no key
                notes.push_back (clapNote (CLAP_EVENT_NOTE_ON, at, 5, 16, 60)); // channel 17
                auto shortNote = clapNote (CLAP_EVENT_NOTE_ON, at, 5, 0, 61);
                shortNote.header.size = sizeof (clap_event_header);
                notes.push_back (shortNote);
                auto otherSpace = clapNote (CLAP_EVENT_NOTE_ON, at, 5, 0, 62);
                otherSpace.header.space_id = 77;
                notes.push_back (otherSpace);
                for (int i = 0; i < 3000; ++i)
                    expressions.push_back (clapExpression (CLAP_NOTE_EXPRESSION_TUNING, at, -1, -1, 0.001 * i));
                notes.push_back (clapNote (CLAP_EVENT_NOTE_ON, at, 5, 0, 60));
                expressions.push_back (
                    clapExpression (CLAP_NOTE_EXPRESSION_VOLUME, at, 5, 60, std::numeric_limits<double>::quiet_NaN()));
            }
            if (done <= 81600 && 81600 < done + len) // at 1.7 s
                notes.push_back (clapNote (CLAP_EVENT_NOTE_OFF, (uint32_t) (81600 - done), 5, -1, -1));

            r.load (len, {});
            {
                AllocationScope scope;
                for (const auto& e : expressions)
                    p.handleDirectEvent (&e.header, 0);
                for (const auto& n : notes)
                    if (p.supportsDirectEvent (n.header.space_id, n.header.type))
                        p.handleDirectEvent (&n.header, 0);
                p.handleDirectEvent (nullptr, 0);
                p.processBlock (r.buffer, r.midi);
                allocations += scope.count();
            }
            Audio::append (r.rendered, r.buffer, len);
        }
        EXPECT_EQ (allocations, 0);
        const auto& left = r.channel (0);
        ASSERT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return std::isfinite (x); }));
        // The note on key 60 alone starts, at its sample, and its pitch is middle C: the flood's tunings (all of
        // them in front of it) reach no note.
        EXPECT_GE (firstSounding (left), (size_t) startAt);
        EXPECT_LE (firstSounding (left), (size_t) startAt + 2); // its envelope starts from nothing
        const Take take { Source::synthetic, 48000.0, block };
        EXPECT_NEAR (Pitch::cents (settledHz (left, take, 261.6256), 261.6256), 0.0, 3.0);
        // Stopped at 1.7 s, it has died away by 40 dB and more 0.45 s later.
        EXPECT_LT (Audio::peak (left, 103200, 110400), 0.01f * Audio::peak (left, 72000, 81600));
    }
}
