// borstenspiel-render: plays MIDI through the instrument offline and writes a WAV file, for machines
// without a sound card and for listening to changes without a host.

#include "engine/BorstenspielProcessor.h"
#include "engine/Parameters.h"
#include "engine/PresetLibrary.h"
#include "engine/SavedState.h"
#include "engine/TuningFiles.h"
#include "render/DemoPhrase.h"
#include "render/MidiFileInput.h"
#include "render/OfflineRender.h"
#include "render/ParameterAssignment.h"
#include "render/ParameterReport.h"
#include "render/RenderError.h"
#include "render/RenderOptions.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <variant>
#include <vector>

namespace borstenspiel
{
namespace
{
std::atomic<bool> stopRequested { false };

// Ctrl-C stops between blocks, so the temporary file is removed; a second one ends the program at once.
extern "C" void requestStop (int signalNumber)
{
    stopRequested.store (true);
    std::signal (signalNumber, SIG_DFL);
}

void loadState (BorstenspielProcessor& processor, const juce::File& file)
{
    const auto name = file.getFullPathName();
    juce::MemoryBlock blob;
    if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        throw RenderError ("cannot read the state file " + name);

    // The processor quietly keeps its values when a host hands it a damaged state; here the user should know.
    if (SavedState::parse (blob.getData(), (int) blob.getSize(), processor.parameters.state.getType()) == nullptr)
        throw RenderError (name + " is not a saved Borstenspiel state");

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Both files in one step: a keyboard map may only make sense with the scale given beside it.
void retune (BorstenspielProcessor& processor, const RenderOptions& options)
{
    const auto tuning = TuningFiles::withFiles (processor.tuning(), options.scaleFile, options.keyboardMapFile);
    if (const auto* error = std::get_if<TuningError> (&tuning))
        throw RenderError (juce::String::fromUTF8 (error->message.c_str()));
    processor.setTuning (std::get<Tuning> (tuning));
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

bool namesPresetFile (const juce::String& argument)
{
    return argument.endsWithIgnoreCase (PresetFormat::fileExtension) || argument.containsAnyOf ("/\\");
}

// A preset by file, or by name among the factory's and then the user's.
Preset presetFor (const juce::String& argument)
{
    if (namesPresetFile (argument) || juce::File::getCurrentWorkingDirectory().getChildFile (argument).existsAsFile())
    {
        auto read = readPresetFile (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
        if (const auto* error = std::get_if<PresetError> (&read))
            throw RenderError (fromUtf8 (error->message));
        return std::get<Preset> (std::move (read));
    }
    const auto name = argument.toStdString();
    if (const auto* factory = FactoryPresets::find (name))
        return *factory;
    const UserPresets user (UserPresets::defaultFolder());
    if (user.exists (name))
    {
        auto read = readPresetFile (user.fileFor (name));
        if (const auto* error = std::get_if<PresetError> (&read))
            throw RenderError (fromUtf8 (error->message));
        return std::get<Preset> (std::move (read));
    }
    throw RenderError ("there is no preset \"" + argument + "\" (--list-presets shows their names)");
}

// The factory's names, then the user's; a user file that is not a good preset is named on stderr.
void listPresets()
{
    for (const auto& preset : FactoryPresets::all())
        std::cout << preset.name << "\n";
    const auto user = UserPresets (UserPresets::defaultFolder()).list();
    for (const auto& preset : user.presets)
        std::cout << preset.name << "\n";
    for (const auto& problem : user.problems)
        std::cerr << "borstenspiel-render: left out: " << problem << "\n";
}

void savePreset (BorstenspielProcessor& processor, const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension().toStdString();
    if (! file.hasFileExtension (PresetFormat::fileExtension))
        throw RenderError ("a preset file's name ends in " + juce::String (PresetFormat::fileExtension) + ": " +
                           file.getFileName());
    if (const auto problem = PresetFormat::nameProblem (name))
        throw RenderError ("cannot save " + file.getFileName() + ": " + fromUtf8 (*problem));
    if (const auto problem = writePresetFile (processor.currentSound (name), file))
        throw RenderError (fromUtf8 (*problem));
    std::cerr << "Wrote preset " << file.getFullPathName() << "\n";
}

Performance performanceFor (const RenderOptions& options, BorstenspielProcessor& processor)
{
    if (options.usesDemoPhrase())
        return DemoPhrase::create (processor.parameters.getRawParameterValue (Parameters::breath.id)->load());
    return MidiFileInput::read (options.midiFile);
}

juce::String seconds (double value)
{
    return juce::String (value, 2) + " s";
}

juce::String levelOf (float peak)
{
    if (peak <= 0.0f)
        return "silent";
    return "peak " + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS";
}

void showHelp (BorstenspielProcessor& processor)
{
    std::cout << RenderOptions::usage() << "\n"
              << "Parameters for --set, with their range in their own units and how the instrument shows them:\n"
              << ParameterReport::table (processor);
}

int render (const juce::StringArray& arguments)
{
    const auto options = RenderOptions::parse (arguments);

    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    auto& processor = dynamic_cast<BorstenspielProcessor&> (*plugin);

    if (options.showHelp)
    {
        showHelp (processor);
        return 0;
    }
    if (options.listPresets)
    {
        listPresets();
        return 0;
    }

    // Everything is checked before a sample is rendered; the saved state comes first, then the preset, and the
    // settings and tuning files override both.
    std::vector<ParameterAssignment> assignments;
    for (const auto& text : options.assignments)
        assignments.push_back (ParameterAssignment::parse (processor.parameters, text));
    if (options.loadsState())
        loadState (processor, options.stateFile);
    if (options.loadsPreset())
        processor.loadPreset (presetFor (options.preset));
    for (const auto& assignment : assignments)
        assignment.apply();
    if (options.retunes())
        retune (processor, options);
    if (options.savesPreset())
        savePreset (processor, options.presetToSave);
    if (! options.renders())
        return 0;

    const auto performance = performanceFor (options, processor);
    const RenderSettings settings { options.sampleRate, options.blockSize, options.tailSeconds };

    std::cerr << "Rendering "
              << (options.usesDemoPhrase() ? juce::String ("the demo phrase") : options.midiFile.getFileName()) << " ("
              << seconds (performance.lastEventSeconds()) << " and " << seconds (settings.tailSeconds)
              << " of tail) at " << (int) settings.sampleRate << " Hz in blocks of " << settings.blockSize << "\n"
              << "Settings: " << ParameterReport::changedSettings (processor) << "\n"
              << "Voices: " << processor.voicesSideBySide() << " side by side\n";
    if (const auto preset = processor.presetName(); ! preset.empty())
        std::cerr << "Preset: " << preset << (processor.soundChangedSincePreset() ? " (changed)" : "") << "\n";
    if (const auto tuning = processor.tuning(); ! tuning.standard)
        std::cerr << "Tuning: " << tuning.description() << "\n";

    const auto summary = OfflineRender::toWavFile (processor, performance, settings, options.outputFile, stopRequested);

    std::cerr << "Wrote " << options.outputFile.getFullPathName() << ": "
              << seconds ((double) summary.numSamples / settings.sampleRate) << ", " << levelOf (summary.peak) << "\n";
    return 0;
}
} // namespace
} // namespace borstenspiel

using namespace borstenspiel;

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework; // the parameter tree runs on the framework's message thread

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    try
    {
        return render (arguments);
    }
    catch (const std::exception& e)
    {
        std::cerr << "borstenspiel-render: " << e.what() << "\n";
        return 1;
    }
}
