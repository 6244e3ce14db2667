#pragma once

#include <juce_core/juce_core.h>

// A folder's files, hidden ones included, as paths relative to it: what was shipped compared with what was built.
namespace FileTree
{
inline juce::StringArray relativePaths (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        paths.add (file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    paths.sort (true);
    return paths;
}

// The paths under `copy` whose bytes differ from the same path under `original`, or that are missing there.
inline juce::StringArray differingFiles (const juce::File& original, const juce::File& copy)
{
    juce::StringArray differing;
    for (const auto& path : relativePaths (copy))
    {
        const auto originalFile = original.getChildFile (path);
        if (! originalFile.existsAsFile() || ! originalFile.hasIdenticalContentTo (copy.getChildFile (path)))
            differing.add (path);
    }
    return differing;
}
} // namespace FileTree
