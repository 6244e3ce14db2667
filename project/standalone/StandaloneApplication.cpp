// The standalone program: the framework's standalone window around the instrument, as the framework's own
// application makes it, and a MIDI keyboard that just plays. Until the user chooses MIDI inputs under Options →
// Settings, the program listens to every MIDI input present and to every one plugged in while it runs.

#include "project/standalone/MidiInputChoice.h"

#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace borstenspiel
{
namespace
{
// The setting that says whether the program follows every MIDI input ("all") or the user's choice ("chosen").
const char* const midiInputsKey = "midiInputs";

// Opens the MIDI inputs the choice asks for, twice a second, and keeps the choice in the settings.
class MidiInputFollower : private juce::Timer
{
public:
    MidiInputFollower (juce::AudioDeviceManager& devices, juce::PropertySet& settingsToKeep, bool firstStart)
        : deviceManager (devices)
        , settings (settingsToKeep)
        , choice (firstStart || settings.getValue (midiInputsKey) == "all")
    {
        keep();
        if (choice.followsEveryInput())
        {
            timerCallback();
            startTimer (500);
        }
    }

private:
    juce::AudioDeviceManager& deviceManager;
    juce::PropertySet& settings;
    MidiInputChoice choice;

    void timerCallback() override
    {
        std::vector<std::string> present, open;
        for (const auto& device : juce::MidiInput::getAvailableDevices())
        {
            present.push_back (device.identifier.toStdString());
            if (deviceManager.isMidiInputDeviceEnabled (device.identifier))
                open.push_back (device.identifier.toStdString());
        }
        for (const auto& id : choice.inputsToOpen (present, open))
            deviceManager.setMidiInputDeviceEnabled (juce::String (id), true);

        if (! choice.followsEveryInput())
        {
            stopTimer();
            keep();
        }
    }

    void keep() { settings.setValue (midiInputsKey, choice.followsEveryInput() ? "all" : "chosen"); }
};

class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = properties.getUserSettings();
        // Nothing saved yet: the first start.
        const bool firstStart = ! settings->containsKey ("audioSetup");
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings,
            false);
        midiInputs = std::make_unique<MidiInputFollower> (window->getDeviceManager(), *settings, firstStart);
        window->setVisible (true);
    }

    void shutdown() override
    {
        midiInputs = nullptr;
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open is closed first; then the program asks itself again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<MidiInputFollower> midiInputs;
};
} // namespace
} // namespace borstenspiel

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new borstenspiel::StandaloneApplication();
}
