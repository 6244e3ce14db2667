#pragma once

#include <juce_core/juce_core.h>

// The built deliverables under test, where the build put them.
namespace Deliverables
{
// The plug-in's binary as the build made it.
inline juce::File vst3Module()
{
    return juce::File (BORSTENSPIEL_VST3_MODULE);
}

// The bundle a host is given: the folder three levels up in the VST3 bundle layout,
// Borstenspiel.vst3/Contents/x86_64-linux/Borstenspiel.so (x86_64-win/Borstenspiel.vst3 on Windows).
inline juce::File vst3Bundle()
{
    return vst3Module().getParentDirectory().getParentDirectory().getParentDirectory();
}

inline juce::File standaloneProgram()
{
    return juce::File (BORSTENSPIEL_STANDALONE_PROGRAM);
}
} // namespace Deliverables
