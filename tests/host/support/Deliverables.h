#pragma once

#include <juce_core/juce_core.h>

// The deliverables under test: where the build put them, or, when the environment names them, where a
// package installed them (BORSTENSPIEL_VST3_BUNDLE, BORSTENSPIEL_LV2_BUNDLE, BORSTENSPIEL_CLAP_FILE,
// BORSTENSPIEL_STANDALONE_PROGRAM).
namespace Deliverables
{
inline juce::File fromEnvironmentOr (const char* variable, const juce::File& built)
{
    const auto named = juce::SystemStats::getEnvironmentVariable (variable, {});
    return named.isEmpty() ? built : juce::File (named);
}

// The bundle a host is given: the folder three levels up from the plug-in's binary in the VST3 bundle layout,
// Borstenspiel.vst3/Contents/x86_64-linux/Borstenspiel.so (x86_64-win/Borstenspiel.vst3 on Windows).
inline juce::File builtVst3Bundle()
{
    return juce::File (BORSTENSPIEL_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline juce::File vst3Bundle()
{
    return fromEnvironmentOr ("BORSTENSPIEL_VST3_BUNDLE", builtVst3Bundle());
}

// The plug-in's binary inside the bundle.
inline juce::File vst3Module()
{
    const auto builtModule = juce::File (BORSTENSPIEL_VST3_MODULE);
    return vst3Bundle()
        .getChildFile ("Contents")
        .getChildFile (builtModule.getParentDirectory().getFileName())
        .getChildFile (builtModule.getFileName());
}

#ifdef BORSTENSPIEL_LV2_BUNDLE
// The LV2 bundle: the binary and the descriptions hosts read first.
inline juce::File lv2Bundle()
{
    return fromEnvironmentOr ("BORSTENSPIEL_LV2_BUNDLE", juce::File (BORSTENSPIEL_LV2_BUNDLE));
}
#endif

// The CLAP plug-in: one file.
inline juce::File clapFile()
{
    return fromEnvironmentOr ("BORSTENSPIEL_CLAP_FILE", juce::File (BORSTENSPIEL_CLAP_MODULE));
}

inline juce::File builtStandaloneProgram()
{
    return juce::File (BORSTENSPIEL_STANDALONE_PROGRAM);
}

inline juce::File standaloneProgram()
{
    return fromEnvironmentOr ("BORSTENSPIEL_STANDALONE_PROGRAM", builtStandaloneProgram());
}
} // namespace Deliverables
