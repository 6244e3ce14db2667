#pragma once

#include "engine/Tuning.h"

#include <juce_core/juce_core.h>

#include <variant>

namespace borstenspiel
{
// Tuning files as a user hands them over: dropped on the window or named to the renderer.
namespace TuningFiles
{
// A scale (.scl) or a keyboard map (.kbm), by the file's extension.
bool isTuningFile (const juce::File& file);

// The current tuning with the given scale and keyboard map files in place of its own; a file left as
// juce::File() keeps the current one. A message naming the file (and the line) when one cannot be read or
// they do not make a tuning.
std::variant<Tuning, TuningError> withFiles (const Tuning& current, const juce::File& scaleFile,
                                             const juce::File& mapFile);

// The same for files dropped on the window, told apart by their extensions: at most one scale and one map.
std::variant<Tuning, TuningError> withDroppedFiles (const Tuning& current, const juce::StringArray& paths);
} // namespace TuningFiles
} // namespace borstenspiel
