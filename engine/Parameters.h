#pragma once

#include "voice/VoiceSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string_view>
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

// The sets of parameters in the order the instrument gained them. A parameter's set is the version hint hosts get
// for it, and says whether a saved state or preset file may give no value for it: one made before the set came
// has none.
namespace ParameterSets
{
inline constexpr int shipped = 1;      // the eleven of the first release
inline constexpr int playingStyle = 2; // "Spielweise" and "Streuung"
} // namespace ParameterSets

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
    int since;                               // the ParameterSets value of the set that brought it
    float SoundParameters::*field = nullptr; // a continuous parameter's value in that record; none for a choice
    // Whether a host may modulate it for one sounding note alone: what a note follows while it sounds.
    bool perNote = false;

    bool isChoice() const noexcept { return ! choices.empty(); }
    // A file from before the parameter came gives no value for it, and it takes its default there; any other
    // parameter a file leaves out makes the file unreadable.
    bool mayBeMissing() const noexcept { return since > ParameterSets::shipped; }
    juce::String displayName() const { return juce::String::fromUTF8 (name); }
    juce::String displayDescription() const { return juce::String::fromUTF8 (description); }
};

namespace Parameters
{
extern const ParameterDescription call, source, tune, spike, age, rough, snout, breath, release, stall, gain, style,
    vary;

// All of them, in the order hosts list them: a later one always after the ones before it, so that the places
// hosts, saved states and the window know keep their meaning.
extern const std::array<const ParameterDescription*, 13> all;

// The parameter of that ID, or nullptr.
const ParameterDescription* withId (std::string_view id);

// Every parameter at its default, as the sound reads them.
SoundParameters defaults();
} // namespace Parameters
} // namespace borstenspiel
