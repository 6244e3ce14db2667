#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace borstenspiel
{
// The instrument's only sound: every note on every channel is a pig call.
class PigSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
} // namespace borstenspiel
