// borstenspiel-snapshot: paints the instrument's window into a PNG file, no display needed, with a few keys
// held so that pigs call and bubbles show. Used for the picture in the README and to look at the window
// after a change, with --drop after tuning files were dropped on it as from a file manager. With --badge it
// paints the maker's badge at 256 x 256 instead: the large image of the Windows icon, which the build needs
// before anything is compiled and so takes from resources/.

#include "engine/BorstenspielProcessor.h"
#include "engine/Parameters.h"

#include <BinaryData.h>

#include <iostream>
#include <memory>

namespace borstenspiel
{
namespace
{
// One key per pig that has one on the keyboard, spread so that every call and both bubble forms show.
constexpr int heldKeys[] = { 31, 43, 55, 64, 79, 88 };
constexpr int settleMilliseconds = 600;
constexpr int badgeIconSize = 256;

struct Options
{
    bool realPigs = false;
    bool badge = false;
    juce::StringArray dropped; // full paths
    juce::File output;
};

bool parse (const juce::StringArray& arguments, Options& options)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--real")
            options.realPigs = true;
        else if (argument == "--badge")
            options.badge = true;
        else if (argument == "--drop" && i + 1 < arguments.size())
            options.dropped.add (
                juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]).getFullPathName());
        else if (argument.startsWith ("-") || options.output != juce::File())
            return false;
        else
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    return options.output != juce::File() && options.output.hasFileExtension ("png") &&
           ! (options.badge && (options.realPigs || ! options.dropped.isEmpty()));
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

// The badge as drawn from the embedded SVG, filling a square with a transparent surround.
juce::Image paintBadge (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    int bytes = 0;
    const auto* svg = BinaryData::getNamedResource ("velmorbadge_svg", bytes);
    if (auto drawable = juce::Drawable::createFromImageData (svg, (size_t) bytes))
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}

// Lets the editor's own timers run (the pig pen's activity rises over a few ticks), then paints and quits.
class Snapshot : private juce::Timer
{
public:
    Snapshot (const Options& chosen)
        : options (chosen)
    {
        if (options.realPigs)
            if (auto* source = processor.parameters.getParameter (Parameters::source.id))
                source->setValueNotifyingHost (1.0f);

        editor.reset (processor.createEditorIfNeeded());
        if (! options.dropped.isEmpty())
            if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (editor.get()))
                target->filesDropped (options.dropped, 0, 0);
        for (auto key : heldKeys)
            processor.keyboardState.noteOn (1, key, 0.8f);

        startTimer (settleMilliseconds);
    }

    bool succeeded = false;

private:
    void timerCallback() override
    {
        stopTimer();
        succeeded = writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), options.output);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    Options options;
    BorstenspielProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace
} // namespace borstenspiel

using namespace borstenspiel;

int main (int argc, char* argv[])
{
    Options options;
    if (! parse (juce::StringArray (argv + 1, argc - 1), options))
    {
        std::cerr << "usage: borstenspiel-snapshot [--real] [--drop file.scl] [--drop file.kbm] output.png\n"
                     "       borstenspiel-snapshot --badge output.png\n"
                     "  paints the window at 980 x 680 with keys held; --real shows \"Echte Schweine\" chosen\n"
                     "  --drop drops a file on the window first, as from a file manager\n"
                     "  --badge paints the maker's badge at 256 x 256 (the large Windows icon image)\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    bool succeeded = false;
    if (options.badge)
    {
        succeeded = writePng (paintBadge (badgeIconSize), options.output);
    }
    else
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
