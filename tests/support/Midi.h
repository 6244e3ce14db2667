#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

// MIDI for the tests: events are (sample offset in the block, message).
using MidiEvents = std::vector<std::pair<int, juce::MidiMessage>>;

inline juce::MidiMessage on (int note, float velocity = 1.0f, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, velocity);
}

inline juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

inline juce::MidiMessage modWheel (int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, 1, value);
}

inline void fill (juce::MidiBuffer& midi, const MidiEvents& events)
{
    midi.clear();
    for (const auto& [offset, message] : events)
        midi.addEvent (message, offset);
}
