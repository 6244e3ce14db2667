#pragma once

#include <juce_core/juce_core.h>

// The factory's sounds as the instrument lists them, read from its preset files (which the host tests do not
// link): in the order of the files' names, each by the name it gives itself.
namespace FactorySounds
{
inline juce::StringArray names()
{
    auto files = juce::File (BORSTENSPIEL_FACTORY_PRESETS).findChildFiles (juce::File::findFiles, false, "*.bspreset");
    files.sort();
    juce::StringArray found;
    for (const auto& file : files)
    {
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& line : lines)
            if (line.startsWith ("name: "))
                found.add (line.fromFirstOccurrenceOf ("name: ", false, false));
    }
    return found;
}
} // namespace FactorySounds
