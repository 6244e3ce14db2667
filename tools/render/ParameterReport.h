#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace borstenspiel
{
// The instrument's parameters as the renderer tells them to the user, read from the processor itself so the
// text always matches the instrument.
namespace ParameterReport
{
// One line per parameter for --help: ID, name, range in its own units, how it reads, default.
juce::String table (juce::AudioProcessor& processor);

// The parameters away from their defaults, as "Name value text", or a note that all are at their defaults.
juce::String changedSettings (juce::AudioProcessor& processor);
} // namespace ParameterReport
} // namespace borstenspiel
