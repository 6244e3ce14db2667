#pragma once

#include "engine/Tuning.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

namespace borstenspiel
{
// Reading the parameter state a host stored for the instrument.
namespace SavedState
{
// The state's XML when the blob is a complete, well-formed state with the given root element: the
// binary wrapping intact and as long as it claims, its text UTF-8, every parameter entry carrying a number
// in decimal notation that a float holds, and a choice's one of its items. Anything else gives nullptr, so a
// damaged state, or one from a later version with a choice this one lacks, can never reset or scramble the
// current values.
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const juce::Identifier& rootType);

// A tuning travels in the state as the texts of its files, so that a project opens the same anywhere.
void addTuning (juce::XmlElement& state, const Tuning& tuning);
// Takes the tuning out of a parsed state: standard tuning when it has none (as states from before tunings),
// nothing when the one it has is damaged.
std::optional<Tuning> takeTuning (juce::XmlElement& state);

// The name of the preset the sound was loaded from, and whether it was changed since, when one was.
void addPresetName (juce::XmlElement& state, const std::string& name, bool changed);
struct PresetName
{
    std::string name; // empty: none
    bool changed = false;
};
// Takes the preset's name out of a parsed state: none when it has none (as states from before presets).
PresetName takePresetName (juce::XmlElement& state);
} // namespace SavedState
} // namespace borstenspiel
