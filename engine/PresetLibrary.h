#pragma once

#include "engine/Preset.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace borstenspiel
{
// The sounds to choose from: the factory's, compiled in and read-only, and the user's, one file each in a
// folder of their own.
namespace FactoryPresets
{
// In the order the menu lists them. Read once, on first use.
const std::vector<Preset>& all();
const Preset* find (std::string_view name);
} // namespace FactoryPresets

// A preset file as a user hands it over: read whole, refused with a message naming the file when it cannot be
// read or is not a good preset.
std::variant<Preset, PresetError> readPresetFile (const juce::File& file);

// Writes a preset file whole or not at all: beside its place first, then moved over it, so that a crash half
// way leaves the old file or the new one, never a part. A message when it cannot.
std::optional<std::string> writePresetFile (const Preset& preset, const juce::File& target);

// The user's presets in one folder, each written as writePresetFile writes.
class UserPresets
{
public:
    explicit UserPresets (juce::File folder);

    // Where users of each system keep such files: on Windows "Documents\Borstenspiel\Presets", elsewhere
    // $XDG_DATA_HOME/Borstenspiel/Presets (~/.local/share/Borstenspiel/Presets when that is not set).
    static juce::File defaultFolder();

    const juce::File& folder() const noexcept { return presetFolder; }

    struct Listing
    {
        std::vector<Preset> presets;       // sorted by name
        std::vector<std::string> problems; // a message for each file that is not a good preset
    };
    // Every preset file in the folder; none when the folder does not exist yet.
    Listing list() const;

    // The file a preset of this name lives in.
    juce::File fileFor (std::string_view name) const;
    bool exists (std::string_view name) const;

    // Each gives a message when it cannot do what is asked, and nothing when it did it.
    // Saving refuses a name a factory sound has, and an existing preset unless overwrite is set.
    std::optional<std::string> save (const Preset& preset, bool overwrite) const;
    std::optional<std::string> rename (std::string_view oldName, std::string_view newName) const;
    std::optional<std::string> remove (std::string_view name) const;

private:
    juce::File presetFolder;
};
} // namespace borstenspiel
