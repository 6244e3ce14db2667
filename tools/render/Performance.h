#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace borstenspiel
{
// What the renderer plays: MIDI with timestamps in seconds, sorted, and parameter moves at given times, as a
// host's automation would make them.
struct Performance
{
    struct ParameterMove
    {
        double seconds;
        juce::String parameterId;
        float value; // in the parameter's own units
    };

    juce::MidiMessageSequence midi;
    std::vector<ParameterMove> moves; // sorted by time

    // The time of the last MIDI event: the tail is rendered after it.
    double lastEventSeconds() const { return midi.getNumEvents() > 0 ? midi.getEndTime() : 0.0; }
};
} // namespace borstenspiel
