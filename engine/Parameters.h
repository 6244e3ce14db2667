#pragma once

#include "voice/VoiceSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace borstenspiel
{
// Where the window shows a parameter: as a knob in the row of knobs, or as a row of buttons in the header.
struct EditorPlace
{
    enum class Kind
    {
        knob,
        buttonRow
    };

    Kind kind;
    int position; // knobs from left to right, button rows from top to bottom
};

// A parameter's lowest and highest value, its step and how its knob is skewed.
struct ValueRange
{
    float start, end, step, skew;
};

// Everything about one parameter. The host's parameter layout, the processor's per-block snapshot, the
// window's controls and the renderer's parameter list are all made from these descriptions.
struct ParameterDescription
{
    const char* id;                              // as hosts store it in their projects: never changes
    const char* name;                            // as hosts and the window show it (UTF-8)
    std::vector<const char*> choices;            // a choice's items; empty for a continuous parameter
    ValueRange range;                            // in its own units; a choice's runs from 0 to its last item
    float defaultValue;                          // in its own units; a choice's item index
    juce::String (*valueText) (float);           // how a continuous value reads
    const char* description;                     // the window's tooltip and the accessible description (UTF-8)
    std::vector<const char*> choiceDescriptions; // the same for each item of a choice
    EditorPlace place;
    void (*store) (SoundParameters&, float); // where a value goes in the record the sound reads

    bool isChoice() const noexcept { return ! choices.empty(); }
    juce::String displayName() const { return juce::String::fromUTF8 (name); }
    juce::String displayDescription() const { return juce::String::fromUTF8 (description); }
};

namespace Parameters
{
extern const ParameterDescription call, source, tune, spike, age, rough, snout, breath, release, stall, gain;

// All of them, in the order hosts list them.
extern const std::array<const ParameterDescription*, 11> all;

// The version hint every parameter ID carries for hosts.
inline constexpr int versionHint = 1;

// Every parameter at its default, as the sound reads them.
SoundParameters defaults();
} // namespace Parameters
} // namespace borstenspiel
