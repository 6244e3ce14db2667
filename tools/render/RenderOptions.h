#pragma once

#include <juce_core/juce_core.h>

namespace borstenspiel
{
// What the command line asks for. Parameter assignments are kept as typed; they are checked against the
// processor's own parameters once it exists.
struct RenderOptions
{
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr double lowestSampleRate = 22050.0;
    static constexpr double highestSampleRate = 192000.0;
    static constexpr int defaultBlockSize = 512;
    static constexpr int largestBlockSize = 8192;
    static constexpr double defaultTailSeconds = 3.0;
    static constexpr double longestTailSeconds = 60.0;

    bool showHelp = false;
    bool listPresets = false;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    double tailSeconds = defaultTailSeconds;
    juce::StringArray assignments; // "ID=VALUE", applied in the order given
    juce::File stateFile;          // none when it is the default File
    juce::String preset;           // --preset: a preset's name or file; empty: none
    juce::File presetToSave;       // --save-preset; none when it is the default File
    juce::File scaleFile;          // --tuning; none: the state's scale stays
    juce::File keyboardMapFile;    // none: the state's keyboard map stays
    juce::File midiFile;           // none: the demo phrase plays
    juce::File outputFile;         // none when only a preset is saved

    bool usesDemoPhrase() const { return midiFile == juce::File(); }
    bool loadsState() const { return stateFile != juce::File(); }
    bool loadsPreset() const { return preset.isNotEmpty(); }
    bool savesPreset() const { return presetToSave != juce::File(); }
    bool renders() const { return outputFile != juce::File(); }
    bool retunes() const { return scaleFile != juce::File() || keyboardMapFile != juce::File(); }

    // Reads the arguments after the program name; throws RenderError with a message for the user.
    static RenderOptions parse (const juce::StringArray& arguments);

    // The part of --help that does not depend on the instrument's parameters.
    static juce::String usage();
};
} // namespace borstenspiel
