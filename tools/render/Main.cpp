// borstenspiel-render: plays MIDI through the instrument offline and writes a WAV file, for machines
// without a sound card and for listening to changes without a host.

#include "engine/BorstenspielProcessor.h"
#include "engine/Parameters.h"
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

    // Everything is checked before a sample is rendered; the saved state comes first, the settings override it.
    std::vector<ParameterAssignment> assignments;
    for (const auto& text : options.assignments)
        assignments.push_back (ParameterAssignment::parse (processor.parameters, text));
    if (options.loadsState())
        loadState (processor, options.stateFile);
    for (const auto& assignment : assignments)
        assignment.apply();
    if (options.retunes())
        retune (processor, options);

    const auto performance = performanceFor (options, processor);
    const RenderSettings settings { options.sampleRate, options.blockSize, options.tailSeconds };

    std::cerr << "Rendering "
              << (options.usesDemoPhrase() ? juce::String ("the demo phrase") : options.midiFile.getFileName()) << " ("
              << seconds (performance.lastEventSeconds()) << " and " << seconds (settings.tailSeconds)
              << " of tail) at " << (int) settings.sampleRate << " Hz in blocks of " << settings.blockSize << "\n"
              << "Settings: " << ParameterReport::changedSettings (processor) << "\n";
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
