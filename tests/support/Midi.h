#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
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

inline juce::MidiMessage controller (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

// A registered parameter as controllers and keyboards send it: selected, its data entered (coarse, then fine if
// given) and the null parameter selected again.
inline std::vector<juce::MidiMessage> registeredParameter (int channel, int parameter, int coarse, int fine = -1)
{
    std::vector<juce::MidiMessage> messages { controller (101, parameter >> 7, channel),
                                              controller (100, parameter & 127, channel),
                                              controller (6, coarse, channel) };
    if (fine >= 0)
        messages.push_back (controller (38, fine, channel));
    messages.push_back (controller (101, 127, channel));
    messages.push_back (controller (100, 127, channel));
    return messages;
}

// The pitch-bend range of a channel (RPN 0) and an MPE zone (RPN 6 on its manager channel, 1 or 16).
inline std::vector<juce::MidiMessage> bendRange (int channel, int semitones, int cents = -1)
{
    return registeredParameter (channel, 0, semitones, cents);
}
inline std::vector<juce::MidiMessage> mpeZone (int managerChannel, int memberChannels)
{
    return registeredParameter (managerChannel, 6, memberChannels);
}

// The wheel position that bends by a fraction of the range.
// One list of messages, then another.
inline std::vector<juce::MidiMessage> followedBy (std::vector<juce::MidiMessage> first,
                                                  const std::vector<juce::MidiMessage>& then)
{
    first.insert (first.end(), then.begin(), then.end());
    return first;
}

inline int wheelFor (double fractionOfRange)
{
    return std::clamp ((int) std::lround (8192.0 + fractionOfRange * 8192.0), 0, 16383);
}

inline void fill (juce::MidiBuffer& midi, const MidiEvents& events)
{
    midi.clear();
    for (const auto& [offset, message] : events)
        midi.addEvent (message, offset);
}
