// borstenspiel-snapshot: paints the instrument's window into a PNG file, no display needed, with a few keys
// held so that pigs call and bubbles show. Used for the picture in the README and to look at the window
// after a change.

#include "engine/BorstenspielProcessor.h"
#include "engine/ParameterIds.h"

#include <iostream>
#include <memory>

namespace
{
// One key per pig that has one on the keyboard, spread so that every call and both bubble forms show.
constexpr int heldKeys[] = { 31, 43, 55, 64, 79, 88 };
constexpr int settleMilliseconds = 600;

struct Options
{
    bool realPigs = false;
    juce::File output;
};

bool parse (const juce::StringArray& arguments, Options& options)
{
    for (const auto& argument : arguments)
    {
        if (argument == "--real")
            options.realPigs = true;
        else if (argument.startsWith ("-") || options.output != juce::File())
            return false;
        else
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    return options.output != juce::File() && options.output.hasFileExtension ("png");
}

// Lets the editor's own timers run (the pig pen's activity rises over a few ticks), then paints and quits.
class Snapshot : private juce::Timer
{
public:
    Snapshot (const Options& chosen)
        : options (chosen)
    {
        if (options.realPigs)
            if (auto* source = processor.parameters.getParameter (ParameterIds::source))
                source->setValueNotifyingHost (1.0f);

        editor.reset (processor.createEditorIfNeeded());
        for (auto key : heldKeys)
            processor.keyboardState.noteOn (1, key, 0.8f);

        startTimer (settleMilliseconds);
    }

    bool succeeded = false;

private:
    void timerCallback() override
    {
        stopTimer();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        options.output.deleteFile();
        juce::FileOutputStream stream (options.output);
        juce::PNGImageFormat png;
        succeeded = stream.openedOk() && png.writeImageToStream (image, stream);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    Options options;
    BorstenspielProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

int main (int argc, char* argv[])
{
    Options options;
    if (! parse (juce::StringArray (argv + 1, argc - 1), options))
    {
        std::cerr << "usage: borstenspiel-snapshot [--real] output.png\n"
                     "  paints the window at 980 x 680 with keys held; --real shows \"Echte Schweine\" chosen\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    bool succeeded = false;
    {
        Snapshot snapshot (options);
        juce::MessageManager::getInstance()->runDispatchLoop();
        succeeded = snapshot.succeeded;
    }

    if (! succeeded)
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << options.output.getFullPathName() << "\n";
    return 0;
}
