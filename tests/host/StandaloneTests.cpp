// The built standalone program, started as a user starts it: on an X display, with a JACK server of its
// own, in a home folder of its own, so that its settings file is the only one it can find.

#include "support/ChildProgram.h"
#include "support/Deliverables.h"
#include "support/JackServer.h"
#include "support/TopLevelWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
constexpr int startMilliseconds = 60000; // a sanitizer build takes its time to show the window
constexpr int quitMilliseconds = 30000;

class StandaloneProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::createTempFile ("home");
        ASSERT_TRUE (home.createDirectory());
        jack = std::make_unique<JackServer> (home.getChildFile ("jackd.log").getFullPathName().toStdString());
    }

    void TearDown() override
    {
        jack.reset();
        home.deleteRecursively();
    }

    std::unique_ptr<ChildProgram> start()
    {
        return std::make_unique<ChildProgram> (
            Deliverables::standaloneProgram().getFullPathName().toStdString(), std::vector<std::string> {},
            std::map<std::string, std::string> { { "HOME", home.getFullPathName().toStdString() },
                                                 { "JACK_DEFAULT_SERVER", jack->name() } },
            log().getFullPathName().toStdString());
    }

    juce::File log() const { return home.getChildFile ("program.log"); }

    // Where the program keeps its settings on Linux: the user's configuration folder.
    juce::File settingsFile() const { return home.getChildFile (".config").getChildFile ("Borstenspiel.settings"); }

    std::unique_ptr<juce::PropertiesFile> settings() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }

    juce::File home;
    std::unique_ptr<JackServer> jack;
};

// A saved state as the instrument writes it: its root element, one element per parameter and the tuning.
juce::MemoryBlock stateWith (const std::map<juce::String, double>& values, const juce::String& scaleText)
{
    juce::XmlElement root ("BORSTENSPIEL");
    for (const auto& [id, value] : values)
    {
        auto* parameter = root.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }
    auto* tuning = root.createNewChildElement ("TUNING");
    tuning->setAttribute ("scaleName", "nineteen.scl");
    tuning->setAttribute ("scale", scaleText);
    tuning->setAttribute ("mapName", "");
    tuning->setAttribute ("map", "");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// The scale a state's tuning was made of.
juce::String scaleIn (const juce::String& base64State)
{
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (base64State))
        return {};
    const auto root = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    const auto* tuning = root != nullptr ? root->getChildByName ("TUNING") : nullptr;
    return tuning != nullptr ? tuning->getStringAttribute ("scale") : juce::String();
}

std::map<juce::String, double> valuesIn (const juce::String& base64State)
{
    std::map<juce::String, double> values;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (base64State))
        return values;
    if (const auto root = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (const auto* parameter : root->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");
    return values;
}

// Closes the program as a user does, with its window's close button, and waits for it to end. The framework's
// window can miss a close request that comes within its first moments on screen (seen in sanitizer builds),
// so the request is repeated, as a user clicks again, while the program is still there.
std::optional<int> closeByItsWindow (ChildProgram& program)
{
    for (int elapsed = 0; elapsed < quitMilliseconds; elapsed += 2000)
    {
        if (! TopLevelWindows::askToClose ("Borstenspiel"))
            return program.waitForExit (quitMilliseconds - elapsed);
        if (const auto exitCode = program.waitForExit (2000))
            return exitCode;
    }
    return std::nullopt;
}

bool eventually (const std::function<bool()>& condition, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return true;
}
} // namespace

TEST_F (StandaloneProgram, TheFirstStartCreatesTheSettingsFileAndTheNextReopensDeviceWindowAndState)
{
    ASSERT_TRUE (jack->isRunning()) << home.getChildFile ("jackd.log").loadFileAsString();
    ASSERT_FALSE (settingsFile().exists());

    // First start: the window shows; Ctrl-C quits cleanly and leaves the settings behind.
    {
        const auto program = start();
        ASSERT_TRUE (TopLevelWindows::waitFor ("Borstenspiel", startMilliseconds)) << log().loadFileAsString();
        program->sendSignal (SIGINT);
        EXPECT_EQ (program->waitForExit (quitMilliseconds), std::optional<int> (0)) << log().loadFileAsString();
    }
    ASSERT_TRUE (settingsFile().existsAsFile());
    {
        const auto written = settings();
        for (const char* key : { "windowX", "windowY", "audioSetup", "shouldMuteInput" })
            EXPECT_TRUE (written->containsKey (key)) << key << "\n" << settingsFile().loadFileAsString();
        // Until the user chooses, it listens to every MIDI input.
        EXPECT_EQ (written->getValue ("midiInputs"), "all") << settingsFile().loadFileAsString();
    }

    // Settings as a user leaves them: the window moved, the audio device chosen, sounds set, a scale loaded.
    const juce::String nineteenSteps = "19 equal steps\n1\n63.1578947\n";
    const std::map<juce::String, double> sounds { { "call", 2 },     { "source", 1 },   { "tune", 0.25 },
                                                  { "spike", 0.6 },  { "age", 0.9 },    { "rough", 0.35 },
                                                  { "snout", 0.5 },  { "breath", 0.0 }, { "release", 0.25 },
                                                  { "stall", 0.18 }, { "gain", -12.0 }, { "style", 1 },
                                                  { "vary", 0.4 } };
    {
        const auto planted = settings();
        planted->setValue ("windowX", 137);
        planted->setValue ("windowY", 91);
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "JACK");
        device.setAttribute ("audioOutputDeviceName", "system");
        device.setAttribute ("audioInputDeviceName", "");
        device.setAttribute ("audioDeviceRate", 48000.0);
        planted->setValue ("audioSetup", &device);
        planted->setValue ("filterState", stateWith (sounds, nineteenSteps).toBase64Encoding());
        // Settings from before the program followed every MIDI input: the inputs saved with the device stay the
        // user's choice.
        planted->removeValue ("midiInputs");
        ASSERT_TRUE (planted->save());
    }

    // Next start: the window where it was, the instrument playing into the JACK device; closing the window
    // writes the state back.
    {
        const auto program = start();
        const auto frame = TopLevelWindows::waitFor ("Borstenspiel", startMilliseconds);
        ASSERT_TRUE (frame.has_value()) << log().loadFileAsString();
        EXPECT_EQ (frame->x, 137);
        EXPECT_EQ (frame->y, 91);
        EXPECT_TRUE (eventually ([&] { return jack->ports().find ("Borstenspiel:out_1") != std::string::npos; }, 20000))
            << jack->ports();

        EXPECT_EQ (closeByItsWindow (*program), std::optional<int> (0)) << log().loadFileAsString();
    }

    const auto reread = settings();
    EXPECT_EQ (reread->getIntValue ("windowX"), 137);
    EXPECT_EQ (reread->getIntValue ("windowY"), 91);
    const auto device = reread->getXmlValue ("audioSetup");
    ASSERT_NE (device, nullptr) << settingsFile().loadFileAsString();
    EXPECT_EQ (device->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (device->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_EQ (reread->getValue ("midiInputs"), "chosen");

    const auto restored = valuesIn (reread->getValue ("filterState"));
    ASSERT_EQ (restored.size(), sounds.size()) << settingsFile().loadFileAsString();
    for (const auto& [id, value] : sounds)
        EXPECT_NEAR (restored.at (id), value, 1e-6) << id;
    EXPECT_EQ (scaleIn (reread->getValue ("filterState")), nineteenSteps);
}
