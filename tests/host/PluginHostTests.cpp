// The built plug-ins in hosts made of the framework's own hosting: the VST3 bundle (and on Linux the LV2
// bundle) listed, instantiated, played, saved and restored, its editor opened and closed.

#include "support/Audio.h"
#include "support/Deliverables.h"
#include "support/FactorySounds.h"
#include "support/Pitch.h"
#include "support/ShownParameters.h"
#include "support/TopLevelWindows.h"
#include "support/Vst3State.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// One plug-in format as the tests host it: how a host finds the instrument, and what it shows of it.
struct HostedFormat
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    // What a host lists after scanning where this format's plug-ins are installed, the instrument's entry only.
    std::function<juce::OwnedArray<juce::PluginDescription> (juce::AudioPluginFormat&)> list;
    const char* category;
    const char* version;
    std::vector<ShownParameters::Parameter> parameters;
    // The framework's LV2 hosting (JUCE 7.0.5) reads a choice's item names, the scale points' labels, byte by byte
    // as Latin-1 rather than as the UTF-8 the plug-in's description holds (Lv2Bundle tests what that holds).
    bool readsItemNamesAsLatin1 = false;
    // The framework's LV2 hosting lists the presets in lilv's order, not the order the bundle gives them in
    // (Lv2Bundle tests that order).
    bool listsProgramsInTheInstrumentsOrder = true;
};

// An item's name as the plug-in wrote it, from what the host shows: "NatÃ¼rlich" read back as UTF-8 is "Natürlich".
juce::String itemNameAsWritten (const juce::String& shown, bool readAsLatin1)
{
    if (! readAsLatin1)
        return shown;
    std::string bytes;
    for (const auto c : shown)
    {
        if (c > 0xff)
            return shown;
        bytes.push_back ((char) c);
    }
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// The VST3 bundle is found by scanning its folder: the bundle itself on Linux, the module inside on Windows.
juce::OwnedArray<juce::PluginDescription> vst3Listing (juce::AudioPluginFormat& format)
{
    const auto bundle = Deliverables::vst3Bundle();
    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : format.searchPathsForPlugins (
             juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false))
        if (identifier.startsWith (bundle.getFullPathName()))
            format.findAllTypesForFile (found, identifier);
    return found;
}

const HostedFormat vst3 {
    "VST3",      [] { return std::make_unique<juce::VST3PluginFormat>(); },
    vst3Listing, "Instrument|Synth",
    "1.0.0",     ShownParameters::instrumentTexts,
};

#if JUCE_PLUGINHOST_LV2
// The LV2 plug-in is found by its URI among everything in the places LV2 hosts scan, which the format read when
// it was made (so no further folder is given).
juce::OwnedArray<juce::PluginDescription> lv2Listing (juce::AudioPluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : format.searchPathsForPlugins ({}, true, false))
        if (identifier == BORSTENSPIEL_LV2_URI)
            format.findAllTypesForFile (found, identifier);
    return found;
}

const HostedFormat lv2 {
    "LV2",
    [] { return std::make_unique<juce::LV2PluginFormat>(); },
    lv2Listing,
    "Instrument Plugin",
    "", // LV2 hosts read no version string
    ShownParameters::ownUnits,
    true,
    false,
};
#endif

void PrintTo (const HostedFormat& format, std::ostream* out)
{
    *out << format.name;
}

class HostedBorstenspiel : public testing::TestWithParam<HostedFormat>
{
protected:
    juce::OwnedArray<juce::PluginDescription> listing() { return GetParam().list (*format); }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        const auto found = listing();
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay (rate, blockSize);
        return instance;
    }

    const std::unique_ptr<juce::AudioPluginFormat> format = GetParam().create();
};

// The checks of the VST3 bundle alone: the component's own interfaces, the wrapper's extra parameters, the editor.
class HostedBorstenspielVst3 : public HostedBorstenspiel
{
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    static juce::AudioParameterFloat missing ({ "missing", 1 }, "missing", 0.0f, 1.0f, 0.0f);
    return &missing;
}

// Plays the MIDI events (at sample positions from the start) for the given time, block by block, as a host
// does, and returns the left channel.
std::vector<float> play (juce::AudioPluginInstance& plugin, const juce::MidiBuffer& events, double seconds)
{
    const int total = (int) (seconds * rate);
    std::vector<float> left;
    left.reserve ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        juce::MidiBuffer block;
        block.addEvents (events, start, blockSize, -start);
        buffer.clear();
        plugin.processBlock (buffer, block);
        for (int i = 0; i < blockSize && start + i < total; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    return left;
}

// An oink without roughness or room, so that its pitch is the key's, bent and wobbled only by the wheels.
void steadyOink (juce::AudioPluginInstance& plugin)
{
    parameterNamed (plugin, "Ruf")->setValueNotifyingHost (2.0f / 3.0f);
    parameterNamed (plugin, "Rauheit")->setValueNotifyingHost (0.0f);
    parameterNamed (plugin, "Stall")->setValueNotifyingHost (0.0f);
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}

// Plays on and lets messages through, as a host does, until the condition holds, for at most three seconds.
bool playUntil (juce::AudioPluginInstance& plugin, const std::function<bool()>& done)
{
    const juce::MidiBuffer nothing;
    for (int round = 0; round < 150 && ! done(); ++round)
    {
        play (plugin, nothing, (double) blockSize / rate);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return done();
}

// "Alter Eber" as a host sees it: grunting, old, hoarse, little snout (normalised as the host shows them).
bool showsTheOldBoar (juce::AudioPluginInstance& plugin)
{
    const struct
    {
        const char* name;
        float value;
    } boar[] = {
        { "Ruf", 1.0f / 3.0f }, { "Stachel", 0.35f }, { "Alter", 0.95f }, { "Rauheit", 0.65f }, { "Schnauze", 0.3f }
    };
    return std::all_of (
        std::begin (boar), std::end (boar),
        [&] (const auto& expected)
        { return std::abs (parameterNamed (plugin, expected.name)->getValue() - expected.value) < 1e-3f; });
}
} // namespace

TEST_P (HostedBorstenspiel, AHostListsOneInstrumentBorstenspielByVelmorSoftWithOneMidiInputAndNoMidiOutput)
{
    const auto found = listing();
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];
    EXPECT_EQ (description.name, "Borstenspiel");
    EXPECT_EQ (description.manufacturerName, "Velmor Soft");
    EXPECT_EQ (description.version, GetParam().version);
    EXPECT_EQ (description.category, GetParam().category);
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, GetParam().name);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);

    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Borstenspiel");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST_P (HostedBorstenspielVst3, TheComponentHasOneMidiInputBusAndAnswersToItsPrivateInterface)
{
    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);

    // The component's event buses, asked directly.
    using namespace Steinberg;
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Vst::IComponent*> (client.getIComponentPtr());
        }
        Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    Vst::BusInfo midi {};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midi), kResultOk);
    EXPECT_EQ (
        juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (midi.name))),
        "MIDI Input");
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (midi.busType, Vst::kMain);
    EXPECT_EQ (midi.flags & Vst::BusInfo::kDefaultActive, (uint32) Vst::BusInfo::kDefaultActive);

    // The wrapper's private processor interface answers to its identifier built from the two codes, in this
    // platform's layout (on Windows: AB AB 01 01 CD AB 01 EF 56 6C 6D 72 42 72 73 70).
    const TUID privateInterface = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x566C6D72, 0x42727370);
    FUnknown* answer = nullptr;
    EXPECT_EQ (component->queryInterface (privateInterface, reinterpret_cast<void**> (&answer)), kResultOk);
    if (answer != nullptr)
        answer->release();
    const TUID otherCodes = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x566C6D72, 0x42727371);
    answer = nullptr;
    EXPECT_NE (component->queryInterface (otherCodes, reinterpret_cast<void**> (&answer)), kResultOk);
}

TEST_P (HostedBorstenspiel, HostsSeeOurThirteenParametersWithTheirRangesAndDefaultsAndABypass)
{
    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    for (const auto& expected : GetParam().parameters)
    {
        SCOPED_TRACE (expected.name);
        const auto* parameter = parameterNamed (*plugin, juce::CharPointer_UTF8 (expected.name));
        const auto shown = [] (const juce::String& text)
        { return itemNameAsWritten (text, GetParam().readsItemNamesAsLatin1); };
        EXPECT_EQ (shown (parameter->getText (0.0f, 100)), juce::String (juce::CharPointer_UTF8 (expected.lowest)));
        EXPECT_EQ (shown (parameter->getCurrentValueAsText()),
                   juce::String (juce::CharPointer_UTF8 (expected.byDefault)));
        EXPECT_EQ (shown (parameter->getText (1.0f, 100)), juce::String (juce::CharPointer_UTF8 (expected.highest)));
        EXPECT_TRUE (parameter->isAutomatable());
    }
    EXPECT_EQ (plugin->getBypassParameter(), parameterNamed (*plugin, "Bypass"));

    // Every choice a host offers is the one the instrument plays once chosen.
    const struct
    {
        const char* name;
        juce::StringArray items;
    } choices[] = { { "Ruf", { "Nach Alter", "Grunzen", "Oink", "Quieken" } },
                    { "Klang", { "Synthese", "Echte Schweine" } },
                    { "Spielweise",
                      juce::StringArray (juce::String ("Gestimmt"), juce::String::fromUTF8 ("Natürlich")) } };
    for (const auto& choice : choices)
    {
        auto* parameter = parameterNamed (*plugin, choice.name);
        EXPECT_EQ (parameter->getNumSteps(), choice.items.size());
        for (int item = 0; item < choice.items.size(); ++item)
        {
            parameter->setValueNotifyingHost ((float) item / (float) (choice.items.size() - 1));
            EXPECT_EQ (itemNameAsWritten (parameter->getCurrentValueAsText(), GetParam().readsItemNamesAsLatin1),
                       choice.items[item]);
        }
    }
}

TEST_P (HostedBorstenspielVst3, OurParametersComeFirstInOurOrderThenBypassAndProgramThenTheHiddenMidiControllers)
{
    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_GT (parameters.size(), 15);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (parameters[i]->getName (100),
                   juce::String (juce::CharPointer_UTF8 (vst3.parameters[(size_t) i].name)));
    EXPECT_EQ (parameters[13]->getName (100), "Bypass");
    EXPECT_EQ (parameters[13]->getCurrentValueAsText(), "Off");
    // The program change, the wrapper's own, by its fixed id ('prst'), so that the ids before it stay.
    auto* program = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[14]);
    ASSERT_NE (program, nullptr);
    EXPECT_EQ (program->getName (100), "Program");
    EXPECT_EQ (program->getParameterID(), juce::String (0x70727374));
    EXPECT_EQ (program->getCurrentValueAsText(), "Hofkapelle");

    // The controller emulation: per MIDI channel 0-15, controllers 0-127, then channel pressure and pitch bend.
    ASSERT_EQ (parameters.size(), 15 + 16 * 130);
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < 130; ++controller)
        {
            const auto* parameter = parameters[15 + channel * 130 + controller];
            ASSERT_EQ (parameter->getName (100), "MIDI CC " + juce::String (channel) + "|" + juce::String (controller));
        }
}

TEST_P (HostedBorstenspiel, NotesPlayInTuneAndPitchBendAndModWheelReachTheInstrument)
{
    // Key 60 as played, then bent fully up: two semitones higher (8191 of 8192 steps), measured over whole
    // vibrato cycles once the oink's contour has settled.
    const struct
    {
        int wheel;
        double semitones;
    } bends[] = { { 8192, 0.0 }, { 16383, 2.0 * 8191.0 / 8192.0 } };
    for (const auto& bend : bends)
    {
        SCOPED_TRACE (bend.wheel);
        const auto plugin = instantiate();
        ASSERT_NE (plugin, nullptr);
        steadyOink (*plugin);
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::pitchWheel (1, bend.wheel), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
        const auto audio = play (*plugin, events, 3.2);
        ASSERT_TRUE (allFinite (audio));
        EXPECT_GT (Audio::peak (audio), 0.05f);
        const double expected = Pitch::keyHz (60.0 + bend.semitones);
        const double hz = Pitch::meanFrequency (audio, rate, expected, 0.7, 0.7 + 10.0 / 4.2);
        EXPECT_NEAR (Pitch::cents (hz, expected), 0.0, 5.0);
    }

    // Key 69 with the mod wheel up from the start: ±0.9 semitones of vibrato before the call's own fades in;
    // without the wheel the pitch holds still.
    auto swing = [&] (int modWheel)
    {
        const auto plugin = instantiate();
        steadyOink (*plugin);
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::controllerEvent (1, 1, modWheel), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 69, 0.9f), 0);
        return Pitch::semitoneRange (play (*plugin, events, 0.75), rate, 440.0, 300.0, 600.0, 0.25, 0.25 + 1.0 / 4.2);
    };
    const auto [low, high] = swing (127);
    EXPECT_NEAR (high, 0.9, 0.1);
    EXPECT_NEAR (low, -0.9, 0.1);
    const auto [stillLow, stillHigh] = swing (0);
    EXPECT_LT (stillHigh - stillLow, 0.1);
}

TEST_P (HostedBorstenspiel, ASavedStateRestoresInASecondInstanceWithIdenticalValues)
{
    const auto first = instantiate();
    ASSERT_NE (first, nullptr);
    // A squeal from the real recordings, young, slow to fade, 6 dB down.
    const struct
    {
        const char* name;
        float value;
    } changes[] = { { "Ruf", 1.0f },    { "Klang", 1.0f },    { "Tonschärfe", 0.25f },
                    { "Alter", 0.95f }, { "Ausklang", 0.5f }, { "Lautstärke", 0.6f } };
    for (const auto& change : changes)
        parameterNamed (*first, juce::CharPointer_UTF8 (change.name))->setValueNotifyingHost (change.value);
    const juce::MidiBuffer nothing;
    play (*first, nothing, 0.05);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    const auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    // A host plays on after restoring: plug-ins that report their values back do so while they play.
    play (*second, nothing, 0.05);

    for (const auto& change : changes)
        EXPECT_NEAR (parameterNamed (*second, juce::CharPointer_UTF8 (change.name))->getValue(), change.value, 1.0e-4)
            << change.name;
    for (const auto& parameter : GetParam().parameters)
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (parameter.name));
        EXPECT_FLOAT_EQ (parameterNamed (*second, name)->getValue(), parameterNamed (*first, name)->getValue()) << name;
        EXPECT_EQ (parameterNamed (*second, name)->getCurrentValueAsText(),
                   parameterNamed (*first, name)->getCurrentValueAsText())
            << name;
    }

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, saved);

    // And it sounds: a squeal from the real recordings.
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 84, 0.9f), 0);
    const auto audio = play (*second, events, 0.5);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (Audio::peak (audio), 0.02f);
}

TEST_P (HostedBorstenspiel, AHostListsTheFactorySoundsAsProgramsAndChoosingOneLoadsIt)
{
    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    const auto factory = FactorySounds::names();
    ASSERT_EQ (factory.size(), 21);
    ASSERT_EQ (plugin->getNumPrograms(), factory.size());
    juce::StringArray listed;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        listed.add (plugin->getProgramName (i));
    if (GetParam().listsProgramsInTheInstrumentsOrder)
    {
        EXPECT_EQ (listed, factory);
    }
    for (const auto& name : factory)
        EXPECT_TRUE (listed.contains (name)) << name;

    ASSERT_FALSE (showsTheOldBoar (*plugin));
    const auto boar = listed.indexOf ("Alter Eber");
    plugin->setCurrentProgram (boar);
    EXPECT_TRUE (playUntil (*plugin, [&] { return showsTheOldBoar (*plugin); }));
    EXPECT_EQ (plugin->getCurrentProgram(), boar);
    EXPECT_EQ (parameterNamed (*plugin, "Ruf")->getCurrentValueAsText(), "Grunzen");

    // Chosen while a note sounds, another one plays on finite.
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    const auto before = play (*plugin, events, 0.3);
    plugin->setCurrentProgram (listed.indexOf ("Spanferkel"));
    const auto after = play (*plugin, {}, 0.5);
    EXPECT_TRUE (allFinite (before) && allFinite (after));
    EXPECT_GT (Audio::peak (before), 0.02f);
}

// The LV2 editor is left to pluginval, which opens and closes it: the framework's LV2 hosting sizes it right but
// shows it blank in this host, while a GTK LV2 host (jalv) shows it drawn.
TEST_P (HostedBorstenspielVst3, TheEditorOpensAtItsSizeShowsItselfAndClosesCleanly)
{
    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setName ("Borstenspiel host window");
        editor->setTopLeftPosition (40, 30);
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

        EXPECT_EQ (editor->getWidth(), 980);
        EXPECT_EQ (editor->getHeight(), 680);
        const auto frame = TopLevelWindows::waitFor ("Borstenspiel host window", 5000);
        ASSERT_TRUE (frame.has_value());
        // The instrument's own drawing fills it: a blank window would show one or two colours.
        EXPECT_GT (TopLevelWindows::distinctColoursIn ({ frame->x, frame->y, 980, 680 }), 200);

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}

// A VST3 host's state with the instrument's own part changed as the edit says.
juce::MemoryBlock withOwnPartEdited (const juce::MemoryBlock& hostState,
                                     const std::function<void (juce::XmlElement&)>& edit)
{
    const auto ownState = Vst3State::ownPart (hostState);
    auto own = juce::AudioProcessor::getXmlFromBinary (ownState.data(), (int) ownState.size());
    if (own == nullptr)
        return {};
    edit (*own);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*own, edited);
    const auto* bytes = static_cast<const uint8_t*> (edited.getData());
    return Vst3State::withOwnPart (hostState, { bytes, bytes + edited.getSize() });
}

// A VST3 host's state with a tuning added to the instrument's own.
juce::MemoryBlock withTuning (const juce::MemoryBlock& hostState, const juce::String& scaleName,
                              const juce::String& scaleText)
{
    return withOwnPartEdited (hostState,
                              [&] (juce::XmlElement& own)
                              {
                                  auto* tuning = own.createNewChildElement ("TUNING");
                                  tuning->setAttribute ("scaleName", scaleName);
                                  tuning->setAttribute ("scale", scaleText);
                                  tuning->setAttribute ("mapName", "");
                                  tuning->setAttribute ("map", "");
                              });
}

TEST_P (HostedBorstenspielVst3, ATuningInAProjectPlaysAndIsSavedAgain)
{
    // A project saved with 19 equal steps to the octave: key 61 sounds one step above middle C.
    const juce::String nineteenSteps = "19 equal steps\n1\n63.1578947\n";
    const auto first = instantiate();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock plain;
    first->getStateInformation (plain);
    const auto tuned = withTuning (plain, "nineteen.scl", nineteenSteps);
    ASSERT_GT (tuned.getSize(), plain.getSize());

    const auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (tuned.getData(), (int) tuned.getSize());
    steadyOink (*second);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 61, 0.9f), 0);
    const auto audio = play (*second, events, 3.2);
    ASSERT_TRUE (allFinite (audio));
    const double expected = 261.625565 * std::pow (2.0, 1.0 / 19.0);
    const double hz = Pitch::meanFrequency (audio, rate, expected, 0.7, 0.7 + 10.0 / 4.2);
    EXPECT_NEAR (Pitch::cents (hz, expected), 0.0, 5.0);

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    // Saved again, the tuning is still in the project.
    const auto third = instantiate();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (savedAgain.getData(), (int) savedAgain.getSize());
    steadyOink (*third);
    const auto again = play (*third, events, 3.2);
    EXPECT_NEAR (Pitch::cents (Pitch::meanFrequency (again, rate, expected, 0.7, 0.7 + 10.0 / 4.2), expected), 0.0,
                 5.0);
}

// The name of the preset in the instrument's own part of a VST3 host's state, or nothing.
juce::String presetNameIn (const juce::MemoryBlock& hostState)
{
    const auto ownState = Vst3State::ownPart (hostState);
    const auto own = juce::AudioProcessor::getXmlFromBinary (ownState.data(), (int) ownState.size());
    const auto* preset = own != nullptr ? own->getChildByName ("PRESET") : nullptr;
    return preset != nullptr ? preset->getStringAttribute ("name") : juce::String();
}

TEST_P (HostedBorstenspielVst3, APresetsNameInAProjectIsThereAgainWhenTheProjectIsReopenedAndSaved)
{
    const auto first = instantiate();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock plain;
    first->getStateInformation (plain);
    EXPECT_EQ (presetNameIn (plain), ""); // none chosen: the state is as it was before presets

    // A project saved with a factory sound chosen, as the window chooses it, reopened and saved twice over.
    const auto name = juce::String::fromUTF8 ("Fünfton-Stall");
    auto project = withOwnPartEdited (plain, [&] (juce::XmlElement& own)
                                      { own.createNewChildElement ("PRESET")->setAttribute ("name", name); });
    for (int reopening = 0; reopening < 2; ++reopening)
    {
        const auto reopened = instantiate();
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (project.getData(), (int) project.getSize());
        project.reset();
        reopened->getStateInformation (project);
        EXPECT_EQ (presetNameIn (project), name) << reopening;
    }
}

TEST_P (HostedBorstenspielVst3, AProjectSavedWithAProgramReopensWithIt)
{
    const auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    const auto boar = FactorySounds::names().indexOf ("Alter Eber");
    plugin->setCurrentProgram (boar);
    ASSERT_TRUE (playUntil (*plugin, [&] { return showsTheOldBoar (*plugin); }));
    juce::MemoryBlock project;
    plugin->getStateInformation (project);
    EXPECT_EQ (presetNameIn (project), "Alter Eber");

    const auto reopened = instantiate();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (reopened->getCurrentProgram(), boar);
    EXPECT_TRUE (showsTheOldBoar (*reopened));
}

// Each format the platform's hosts take; the VST3 component's own checks for the VST3 bundle alone.
#if JUCE_PLUGINHOST_LV2
INSTANTIATE_TEST_SUITE_P (Formats, HostedBorstenspiel, testing::Values (vst3, lv2),
                          [] (const auto& format) { return std::string (format.param.name); });
#else
INSTANTIATE_TEST_SUITE_P (Formats, HostedBorstenspiel, testing::Values (vst3),
                          [] (const auto& format) { return std::string (format.param.name); });
#endif
INSTANTIATE_TEST_SUITE_P (Formats, HostedBorstenspielVst3, testing::Values (vst3),
                          [] (const auto& format) { return std::string (format.param.name); });
