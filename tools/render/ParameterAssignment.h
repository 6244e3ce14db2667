#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace borstenspiel
{
// One "--set ID=VALUE": the parameter it names and the value in the parameter's own units, already checked
// against the parameter's range. VALUE is a number in those units (gain -6, release 0.25, call 2), a choice
// item's name (call Oink), or a number with the unit the instrument shows (gain "-6 dB", release "250 ms").
// Words that stand for a span of values, like the age's "Eber", are refused: they name no one value.
struct ParameterAssignment
{
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;

    // Throws RenderError naming what is wrong.
    static ParameterAssignment parse (juce::AudioProcessorValueTreeState& parameters, const juce::String& text);

    void apply() const;
};
} // namespace borstenspiel
