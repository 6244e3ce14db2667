// The built CLAP plug-in as a CLAP host meets it, through a host written from the format's headers: the file's
// factory and descriptor, the instance's ports, voices and parameters, notes played and measured on the sound,
// the host's per-note expressions, parameter events, state moved to and from the VST3, damaged state, and (with
// the sanitizers) no heap allocation in process.

#include "support/ClapHost.h"
#include "support/Deliverables.h"
#include "support/HeapCounting.h"
#include "support/Pitch.h"
#include "support/ShownParameters.h"
#include "support/Spectrum.h"
#include "support/Vst3State.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace
{
std::string clapFile()
{
    return Deliverables::clapFile().getFullPathName().toStdString();
}

// The file loaded and one instance of the instrument made from it.
struct LoadedInstrument
{
    ClapHost::Library library { clapFile() };
    ClapHost::Instance instance { library, BORSTENSPIEL_CLAP_ID };
};

// The settings a host sends in its first block for a steady grunt on pitch: no roughness, breath or room, the
// tuned part only, from the synthetic or the recorded pig, 12 dB down, where the soft clip leaves levels alone.
void steadyGrunt (const ClapHost::Instance& instance, ClapHost::InputEvents& events, bool recorded)
{
    const std::pair<const char*, double> settings[] = {
        { "Klang", recorded ? 1.0 : 0.0 },
        { "Tonschärfe", 1.0 },
        { "Rauheit", 0.0 },
        { "Atem", 0.0 },
        { "Stall", 0.0 },
        { "Ruf", 1.0 },
        { "Lautstärke", -12.0 },
    };
    for (const auto& [name, value] : settings)
        if (const auto parameter = instance.parameterNamed (name))
            events.parameter (0, parameter->id, value, parameter->cookie);
}

// Where a held grunt's pitch has settled: for the synthetic pig over whole cycles of its vibrato once it has faded
// in, for the recorded pig once the recording's first replay has passed.
double settledHz (const std::vector<float>& audio, double rate, bool recorded, double nominalHz)
{
    return recorded ? Pitch::meanFrequency (audio, rate, nominalHz, 0.5, 1.4)
                    : Pitch::meanFrequency (audio, rate, nominalHz, 0.7, 0.7 + 4.0 / 4.2);
}

double levelDb (const std::vector<float>& x, double rate, double from, double to)
{
    double sum = 0.0;
    const auto first = (size_t) (from * rate), last = std::min (x.size(), (size_t) (to * rate));
    for (size_t i = first; i < last; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) std::max<size_t> (last - first, 1) + 1e-30);
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}

constexpr double middleC = 261.6255653;
constexpr double heldSeconds = 1.75;

// How one render is made: which pig, at which rate, in blocks of which size (the host's largest is 4096).
struct Take
{
    bool recorded;
    double rate;
    uint32_t block;
};

std::string describe (const Take& take)
{
    return std::string (take.recorded ? "recorded" : "synthetic") + " at " + std::to_string ((int) take.rate) +
           " Hz in blocks of " + std::to_string (take.block);
}

const Take takes[] = { { false, 44100.0, 1 }, { true, 96000.0, 4096 }, { false, 96000.0, 333 }, { true, 44100.0, 64 } };

// Key 60 held from the start as note 1 on channel 0, with whatever else the events add, rendered in a fresh
// instance.
std::vector<float> heldMiddleC (const Take& take, const std::function<void (ClapHost::InputEvents&)>& add = {})
{
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    if (! instance.created() || ! instance.activate (take.rate, take.block))
    {
        ADD_FAILURE() << "the instrument did not start: " << loaded.library.error();
        return {};
    }
    ClapHost::InputEvents events;
    steadyGrunt (instance, events, take.recorded);
    events.noteOn (0, 1, 0, 60);
    if (add)
        add (events);
    return instance.render (heldSeconds, take.block, events);
}

std::unique_ptr<juce::AudioPluginInstance> vst3Instrument()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // The framework's VST3 hosting knows the plug-in by its bundle on Linux, by the module inside it on Windows.
    format.findAllTypesForFile (found, Deliverables::vst3Bundle().getFullPathName());
    if (found.isEmpty())
        format.findAllTypesForFile (found, Deliverables::vst3Module().getFullPathName());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}
} // namespace

TEST (ClapPlugin, TheFileDescribesOneInstrumentAsTheOtherFormatsDo)
{
    ClapHost::Library library (clapFile());
    ASSERT_NE (library.entry(), nullptr) << library.error();
    const auto* factory = library.factory();
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->id, BORSTENSPIEL_CLAP_ID);
    EXPECT_STREQ (descriptor->name, "Borstenspiel");
    EXPECT_STREQ (descriptor->vendor, "Velmor Soft");
    EXPECT_STREQ (descriptor->version, "1.0.0");
    EXPECT_STREQ (descriptor->url, BORSTENSPIEL_WEBSITE);
    std::vector<std::string> features;
    for (const char* const* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { "instrument", "synthesizer", "stereo" }));

    // Asked for another plug-in, the factory makes none.
    ClapHost::Instance stranger (library, "example.another-maker.another-plugin");
    EXPECT_FALSE (stranger.created());

    ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
    ASSERT_TRUE (instance.created());

    const auto* audioPorts = instance.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (audioPorts, nullptr);
    EXPECT_EQ (audioPorts->count (instance.get(), true), 0u);
    ASSERT_EQ (audioPorts->count (instance.get(), false), 1u);
    clap_audio_port_info output {};
    ASSERT_TRUE (audioPorts->get (instance.get(), 0, false, &output));
    EXPECT_EQ (output.channel_count, 2u);
    EXPECT_TRUE (output.flags & CLAP_AUDIO_PORT_IS_MAIN);

    // One note input that takes the host's own notes and expressions as well as MIDI and MPE; no note output.
    const auto* notePorts = instance.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notePorts, nullptr);
    EXPECT_EQ (notePorts->count (instance.get(), false), 0u);
    ASSERT_EQ (notePorts->count (instance.get(), true), 1u);
    clap_note_port_info notes {};
    ASSERT_TRUE (notePorts->get (instance.get(), 0, true, &notes));
    EXPECT_EQ (notes.supported_dialects,
               (uint32_t) (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE));
    EXPECT_EQ (notes.preferred_dialect, (uint32_t) CLAP_NOTE_DIALECT_CLAP);

    EXPECT_NE (instance.extension<clap_plugin_state> (CLAP_EXT_STATE), nullptr);
    EXPECT_NE (instance.extension<clap_plugin_note_name> (CLAP_EXT_NOTE_NAME), nullptr);

    // Voices are told once active.
    const auto* voiceInfo = instance.extension<clap_plugin_voice_info> (CLAP_EXT_VOICE_INFO);
    ASSERT_NE (voiceInfo, nullptr);
    ASSERT_TRUE (instance.activate (48000.0, 512));
    clap_voice_info voices {};
    ASSERT_TRUE (voiceInfo->get (instance.get(), &voices));
    EXPECT_EQ (voices.voice_count, 32u);
    EXPECT_EQ (voices.voice_capacity, 32u);
    EXPECT_EQ (voices.flags, (uint64_t) CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES);
}

// The thirteen parameters in the instrument's order, in their own units as the LV2 describes them, with the
// instrument's own texts. Both formats number a parameter by the hash of its id; the VST3 leaves out the hash's
// top bit (the framework's default, for one host's sake), the CLAP bridge keeps it.
TEST (ClapPlugin, HostsSeeTheThirteenParametersInTheirOwnUnitsWithTheirTexts)
{
    LoadedInstrument loaded;
    ASSERT_TRUE (loaded.instance.created()) << loaded.library.error();
    const auto parameters = loaded.instance.parameters();
    ASSERT_EQ (parameters.size(), ShownParameters::instrumentTexts.size());

    const auto vst3 = vst3Instrument();
    ASSERT_NE (vst3, nullptr);
    const std::map<std::string, double> highestChoice { { "Ruf", 3.0 }, { "Klang", 1.0 }, { "Spielweise", 1.0 } };

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters[i];
        const auto& texts = ShownParameters::instrumentTexts[i];
        const auto& units = ShownParameters::ownUnits[i];
        SCOPED_TRACE (texts.name);
        EXPECT_EQ (parameter.name, texts.name);
        EXPECT_TRUE (parameter.flags & CLAP_PARAM_IS_AUTOMATABLE);
        // A choice steps from item to item; the knobs glide, and a host may modulate every one of them for all the
        // notes, and each but the room's for one note alone, by its id, port, channel or key.
        const bool stepped = highestChoice.count (parameter.name) != 0;
        EXPECT_EQ ((parameter.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped);
        EXPECT_EQ ((parameter.flags & CLAP_PARAM_IS_MODULATABLE) != 0, ! stepped);
        const uint32_t perNote = CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID | CLAP_PARAM_IS_MODULATABLE_PER_KEY |
                                 CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL | CLAP_PARAM_IS_MODULATABLE_PER_PORT;
        EXPECT_EQ (parameter.flags & perNote, ! stepped && parameter.name != "Stall" ? perNote : 0u);

        if (const auto choice = highestChoice.find (parameter.name); choice != highestChoice.end())
        {
            EXPECT_EQ (parameter.minimum, 0.0);
            EXPECT_EQ (parameter.byDefault, 0.0);
            EXPECT_EQ (parameter.maximum, choice->second);
        }
        else
        {
            EXPECT_NEAR (parameter.minimum, std::stod (units.lowest), 1e-6);
            EXPECT_NEAR (parameter.byDefault, std::stod (units.byDefault), 1e-6);
            EXPECT_NEAR (parameter.maximum, std::stod (units.highest), 1e-6);
        }
        EXPECT_EQ (loaded.instance.text (parameter.id, parameter.minimum), texts.lowest);
        EXPECT_EQ (loaded.instance.text (parameter.id, parameter.byDefault), texts.byDefault);
        EXPECT_EQ (loaded.instance.text (parameter.id, parameter.maximum), texts.highest);
        EXPECT_NEAR (loaded.instance.value (parameter.id), parameter.byDefault, 1e-6);

        // The VST3's parameter numbered by the same hash has the same name.
        const auto* same = [&]() -> juce::AudioProcessorParameter*
        {
            for (auto* candidate : vst3->getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate))
                    if (hosted->getParameterID() == juce::String (parameter.id & 0x7fffffffu))
                        return candidate;
            return nullptr;
        }();
        ASSERT_NE (same, nullptr);
        EXPECT_EQ (same->getName (100).toStdString(), parameter.name);
    }
}

// Key 60 sounds middle C within 3 cents at both rates, from both pigs, in blocks of 1 to 4096 samples; the host's
// tuning expression of +7 semitones on the note puts it a fifth higher within 3 cents, and the same expression
// for another note id leaves it where it is.
TEST (ClapPlugin, NotesPlayInTuneAndATuningExpressionMovesItsOwnNote)
{
    const double fifth = middleC * std::pow (2.0, 7.0 / 12.0);
    for (const auto& take : takes)
    {
        SCOPED_TRACE (describe (take));
        const auto plain = heldMiddleC (take);
        ASSERT_TRUE (allFinite (plain));
        EXPECT_NEAR (Pitch::cents (settledHz (plain, take.rate, take.recorded, middleC), middleC), 0.0, 3.0);

        const auto tuned = heldMiddleC (take, [] (ClapHost::InputEvents& events)
                                        { events.noteExpression (0, CLAP_NOTE_EXPRESSION_TUNING, 1, 0, 60, 7.0); });
        ASSERT_TRUE (allFinite (tuned));
        EXPECT_NEAR (Pitch::cents (settledHz (tuned, take.rate, take.recorded, fifth), fifth), 0.0, 3.0);

        const auto other = heldMiddleC (take, [] (ClapHost::InputEvents& events)
                                        { events.noteExpression (0, CLAP_NOTE_EXPRESSION_TUNING, 2, 0, 60, 7.0); });
        EXPECT_NEAR (Pitch::cents (settledHz (other, take.rate, take.recorded, middleC), middleC), 0.0, 3.0);
    }
}

// Pressure makes the note louder (up to +6 dB), volume scales it, brightness moves it towards the snout; a note
// played as MIDI in the same port sounds too, and a choke silences a note at once.
TEST (ClapPlugin, PressureVolumeAndBrightnessShapeTheNoteAndMidiAndChokesArrive)
{
    const Take take { false, 48000.0, 256 };
    const auto plain = heldMiddleC (take);
    const auto pressed = heldMiddleC (take, [] (ClapHost::InputEvents& events)
                                      { events.noteExpression (0, CLAP_NOTE_EXPRESSION_PRESSURE, 1, 0, 60, 1.0); });
    const auto halved = heldMiddleC (take, [] (ClapHost::InputEvents& events)
                                     { events.noteExpression (0, CLAP_NOTE_EXPRESSION_VOLUME, -1, 0, 60, 0.5); });
    const auto bright = heldMiddleC (take, [] (ClapHost::InputEvents& events)
                                     { events.noteExpression (0, CLAP_NOTE_EXPRESSION_BRIGHTNESS, 1, -1, -1, 1.0); });
    const double plainLevel = levelDb (plain, take.rate, 0.5, 1.5);
    EXPECT_GT (plainLevel, -40.0);
    // Twice the level, and rougher, which adds a little more.
    EXPECT_GT (levelDb (pressed, take.rate, 0.5, 1.5) - plainLevel, 5.0);
    EXPECT_LT (levelDb (pressed, take.rate, 0.5, 1.5) - plainLevel, 7.5);
    EXPECT_NEAR (levelDb (halved, take.rate, 0.5, 1.5) - plainLevel, -6.02, 0.5);
    EXPECT_GT (borstenspiel::Spectrum::shareOfPowerAbove (1000.0, bright, take.rate, 0.5, 1.5),
               1.5 * borstenspiel::Spectrum::shareOfPowerAbove (1000.0, plain, take.rate, 0.5, 1.5));

    LoadedInstrument loaded;
    ASSERT_TRUE (loaded.instance.created() && loaded.instance.activate (take.rate, take.block));
    ClapHost::InputEvents events;
    steadyGrunt (loaded.instance, events, false);
    events.midi (0, 0x90, 60, 114); // velocity 0.9, as the notes above
    events.noteOn (0, 7, 0, 67);
    events.noteChoke ((uint32_t) (1.0 * take.rate), 7, 0, 67);
    const auto both = loaded.instance.render (heldSeconds, take.block, events);
    ASSERT_TRUE (allFinite (both));
    const double fifthHz = middleC * std::pow (2.0, 7.0 / 12.0);
    // Before the choke both notes sound, after it middle C alone.
    EXPECT_GT (Pitch::cents (Pitch::meanFrequency (both, take.rate, fifthHz, 0.7, 0.95, 16.0), fifthHz), -3.0);
    EXPECT_NEAR (levelDb (both, take.rate, 1.1, 1.7), levelDb (plain, take.rate, 1.1, 1.7), 1.0);
}

// A host's parameter events land whether they come at a block's start, inside a block or while the plug-in is
// inactive (flushed), and the sound follows them.
TEST (ClapPlugin, ParameterEventsBetweenAndInsideBlocksReachTheSound)
{
    const Take take { false, 44100.0, 512 };
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    ASSERT_TRUE (instance.created());
    const auto gain = instance.parameterNamed ("Lautstärke");
    ASSERT_TRUE (gain.has_value());

    ClapHost::InputEvents flushed;
    flushed.parameter (0, gain->id, -6.0, gain->cookie);
    instance.flush (flushed);
    EXPECT_NEAR (instance.value (gain->id), -6.0, 1e-4);

    ASSERT_TRUE (instance.activate (take.rate, take.block));
    ClapHost::InputEvents events;
    steadyGrunt (instance, events, false);
    events.parameter (0, gain->id, 0.0, gain->cookie);
    events.noteOn (0, 1, 0, 60);
    // Inside a block (1.0 s is sample 44100, 68 samples into the 87th block).
    events.parameter ((uint32_t) take.rate, gain->id, -12.0, gain->cookie);
    const auto audio = instance.render (2.0, take.block, events);
    ASSERT_TRUE (allFinite (audio));
    EXPECT_NEAR (instance.value (gain->id), -12.0, 1e-4);
    EXPECT_NEAR (levelDb (audio, take.rate, 1.2, 1.9) - levelDb (audio, take.rate, 0.3, 0.95), -12.0, 1.5);
}

// A fresh instance saves the VST3's own state byte for byte; a state saved after a host moved parameters loads
// into the VST3, which then shows the same values and saves the same bytes, and the other way round.
TEST (ClapPlugin, StateMovesBetweenTheClapAndTheVst3ByteForByte)
{
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    ASSERT_TRUE (instance.created());
    const auto vst3 = vst3Instrument();
    ASSERT_NE (vst3, nullptr);

    juce::MemoryBlock vst3Fresh;
    vst3->getStateInformation (vst3Fresh);
    const auto fresh = instance.saveState();
    ASSERT_FALSE (fresh.empty());
    EXPECT_EQ (fresh, Vst3State::ownPart (vst3Fresh));

    ClapHost::InputEvents moves;
    for (const char* name : { "Ruf", "Alter", "Ausklang", "Lautstärke" })
    {
        const auto p = instance.parameterNamed (name);
        ASSERT_TRUE (p.has_value());
        moves.parameter (0, p->id, p->minimum + 0.37 * (p->maximum - p->minimum), p->cookie);
    }
    instance.flush (moves);
    const auto moved = instance.saveState();
    ASSERT_NE (moved, fresh);

    const auto movedForVst3 = Vst3State::withOwnPart (vst3Fresh, moved);
    vst3->setStateInformation (movedForVst3.getData(), (int) movedForVst3.getSize());
    for (const auto& p : instance.parameters())
    {
        for (auto* hosted : vst3->getParameters())
        {
            if (hosted->getName (100).toStdString() == p.name)
            {
                EXPECT_EQ (hosted->getCurrentValueAsText().toStdString(), instance.text (p.id, instance.value (p.id)))
                    << p.name;
            }
        }
    }
    juce::MemoryBlock vst3Moved;
    vst3->getStateInformation (vst3Moved);
    EXPECT_EQ (Vst3State::ownPart (vst3Moved), moved);

    // Back: the VST3 moved further, its own part loaded into a fresh CLAP instance.
    for (auto* hosted : vst3->getParameters())
        if (hosted->getName (100) == "Stall")
            hosted->setValueNotifyingHost (0.81f);
    juce::MemoryBlock vst3Further;
    vst3->getStateInformation (vst3Further);
    LoadedInstrument second;
    ASSERT_TRUE (second.instance.created());
    EXPECT_TRUE (second.instance.loadState (Vst3State::ownPart (vst3Further)));
    EXPECT_EQ (second.instance.saveState(), Vst3State::ownPart (vst3Further));
}

// Damaged state (empty, cut short, rubbish, one byte changed, a megabyte of noise) leaves the instrument as it
// was and playing. An empty stream is answered "not loaded"; for the rest the bridge answers "loaded" whatever
// the processor made of it, as its stateLoad cannot hear back from the framework's setStateInformation.
TEST (ClapPlugin, DamagedStateChangesNothing)
{
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    ASSERT_TRUE (instance.created());
    ClapHost::InputEvents moves;
    const auto age = instance.parameterNamed ("Alter");
    ASSERT_TRUE (age.has_value());
    moves.parameter (0, age->id, 0.5, age->cookie);
    instance.flush (moves);
    const auto good = instance.saveState();
    ASSERT_FALSE (good.empty());

    std::vector<uint8_t> cut (good.begin(), good.begin() + (long) good.size() / 2);
    std::vector<uint8_t> rubbish (300, 0xa5);
    auto oneByte = good;
    oneByte[good.size() / 2] ^= 0x5a;
    std::vector<uint8_t> noise (1 << 20);
    uint32_t seed = 12345;
    for (auto& byte : noise)
        byte = (uint8_t) ((seed = seed * 1664525u + 1013904223u) >> 24);

    EXPECT_FALSE (instance.loadState ({}));
    for (const auto* damaged : { &cut, &rubbish, &oneByte, &noise })
    {
        instance.loadState (*damaged);
        EXPECT_EQ (instance.saveState(), good);
    }
    EXPECT_NEAR (instance.value (age->id), 0.5, 1e-4);

    ASSERT_TRUE (instance.activate (44100.0, 512));
    ClapHost::InputEvents note;
    note.noteOn (0, 1, 0, 60);
    const auto audio = instance.render (0.5, 512, note);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (levelDb (audio, 44100.0, 0.1, 0.5), -40.0);
}

// The names hosts show for the keys: none in standard tuning; in a tuning of 19 equal steps to the octave (saved
// with the sound) every key, named by the note it sounds nearest to and how far from it.
TEST (ClapPlugin, KeysAreNamedByThePitchesTheySoundInATuning)
{
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    ASSERT_TRUE (instance.created());
    const auto* names = instance.extension<clap_plugin_note_name> (CLAP_EXT_NOTE_NAME);
    ASSERT_NE (names, nullptr);
    EXPECT_EQ (names->count (instance.get()), 0u);

    const auto plain = instance.saveState();
    auto own = juce::AudioProcessor::getXmlFromBinary (plain.data(), (int) plain.size());
    ASSERT_NE (own, nullptr);
    auto* tuning = own->createNewChildElement ("TUNING");
    tuning->setAttribute ("scaleName", "nineteen.scl");
    tuning->setAttribute ("scale", "19 equal steps\n1\n63.1578947\n");
    tuning->setAttribute ("mapName", "");
    tuning->setAttribute ("map", "");
    juce::MemoryBlock tuned;
    juce::AudioProcessor::copyXmlToBinary (*own, tuned);
    const auto* bytes = static_cast<const uint8_t*> (tuned.getData());
    ASSERT_TRUE (instance.loadState ({ bytes, bytes + tuned.getSize() }));

    ASSERT_EQ (names->count (instance.get()), 128u);
    std::map<int, std::string> byKey;
    for (uint32_t i = 0; i < 128; ++i)
    {
        clap_note_name name {};
        ASSERT_TRUE (names->get (instance.get(), i, &name));
        EXPECT_EQ (name.port, -1);
        EXPECT_EQ (name.channel, -1);
        byKey[name.key] = name.name;
    }
    // One step is 63.16 cents: key 61 sounds 37 cents below C#4, key 62 26 cents above C#4, key 79 a fifth of
    // 19 steps above middle C (1200 cents, C5).
    EXPECT_EQ (byKey[60], "C4");
    EXPECT_EQ (byKey[61], "C#4 -37 ct");
    EXPECT_EQ (byKey[62], "C#4 +26 ct");
    EXPECT_EQ (byKey[79], "C5");
}

namespace
{
// A note the host expects to hear the end of, and where: at a given sample, or where the note's sound ran out
// (the last sample it sounds in, found on the output between two samples).
struct ExpectedEnd
{
    int32_t noteId;
    int16_t channel, key;
    uint32_t at = 0;                       // where a choke or a steal ends it
    uint32_t silentFrom = 0, silentTo = 0; // else: the last sounding sample of this stretch
};

struct NoteEndCase
{
    const char* name;
    double seconds;
    std::function<void (const ClapHost::Instance&, ClapHost::InputEvents&)> play;
    std::vector<ExpectedEnd> ends;
};

uint32_t at (double seconds)
{
    return (uint32_t) std::lround (seconds * 48000.0);
}

std::optional<ClapHost::ParameterInfo> named (const ClapHost::Instance& instance, const char* name)
{
    return instance.parameterNamed (name);
}

// The last sample in [from, to) that is not silent, or to when all are.
uint32_t lastSounding (const std::vector<float>& audio, uint32_t from, uint32_t to)
{
    for (uint32_t i = std::min<uint32_t> (to, (uint32_t) audio.size()); i > from; --i)
        if (audio[i - 1] != 0.0f)
            return i - 1;
    return to;
}

const std::vector<NoteEndCase>& noteEndCases()
{
    static const std::vector<NoteEndCase> cases {
        { "held and released",
          1.5,
          [] (const auto&, auto& e)
          {
              e.noteOn (at (0.01), 11, 0, 60);
              e.noteOff (at (0.5), -1, 0, 60);
          },
          { { 11, 0, 60, 0, at (0.5), at (1.5) } } },
        { "choked inside a block",
          1.0,
          [] (const auto&, auto& e)
          {
              e.noteOn (0, 12, 3, 64);
              e.noteChoke (30001, 12, -1, -1);
          },
          { { 12, 3, 64, 30001 } } },
        { "started without an id, as MIDI, and on a key held twice with ids",
          4.5,
          [] (const auto&, auto& e)
          {
              e.noteOn (100, -1, 1, 50);
              e.noteOff (at (0.3), -1, 1, 50);
              e.midi (at (1.5), 0x92, 55, 100);
              e.midi (at (1.8), 0x82, 55, 0);
              // The same key twice: the first note's release ends it alone, the second is choked while the
              // first still dies away.
              e.noteOn (at (3.0), 21, 0, 67);
              e.noteOn (at (3.1), 22, 0, 67);
              e.noteOff (at (3.2), 21, 0, 67);
              e.noteChoke (at (3.3), 22, 0, 67);
          },
          { { -1, 1, 50, 0, at (0.3), at (1.5) },
            { -1, 2, 55, 0, at (1.8), at (3.0) },
            { 21, 0, 67, 0, at (3.3), at (4.5) },
            { 22, 0, 67, at (3.3) } } },
        { "ended on its own in the natural style",
          4.0,
          [] (const auto& instance, auto& e)
          {
              const auto style = named (instance, "Spielweise");
              e.parameter (0, style->id, 1.0, style->cookie);
              e.noteOn (1, 31, 0, 62);
          },
          { { 31, 0, 62, 0, at (0.0), at (4.0) } } },
        { "after a block of silence",
          3.0,
          [] (const auto&, auto& e)
          {
              e.noteOn (0, 41, 0, 60);
              e.noteOff (at (0.2), 41, 0, 60);
              e.noteOn (at (2.0), 42, 0, 60);
              e.noteOff (at (2.2), 42, 0, 60);
          },
          { { 41, 0, 60, 0, at (0.2), at (2.0) }, { 42, 0, 60, 0, at (2.2), at (3.0) } } },
        // 33 held notes for 32 voices: the 33rd takes the voice of the oldest but for the lowest and highest
        // held, as the framework steals (note 101); the rest end where the release dies away.
        { "stolen by a 33rd", 2.0,
          [] (const auto&, auto& e)
          {
              for (int k = 0; k < 33; ++k)
                  e.noteOn ((uint32_t) (100 * k), 100 + k, 0, (int16_t) (40 + k));
              e.noteOff (at (1.0), -1, -1, -1);
          },
          []
          {
              std::vector<ExpectedEnd> ends { { 101, 0, 41, 3200 } };
              for (int k = 0; k < 33; ++k)
                  if (k != 1)
                      ends.push_back ({ 100 + k, 0, (int16_t) (40 + k), 0, at (1.0), at (2.0) });
              return ends;
          }() },
    };
    return cases;
}
} // namespace

// Every note the host starts is answered by exactly one note end naming it as the host did (its id, port, channel
// and key; -1 and port 0 for a note without an id or played as MIDI), in the block it ends in, at its sample:
// where its sound ran out, where it was choked or where another note took its voice. Blocks of 333 and 64 samples,
// split further by the host's parameter events.
TEST (ClapPlugin, EveryNoteEndsOnceAtItsSample)
{
    for (const uint32_t block : { 333u, 64u })
    {
        for (const auto& noteCase : noteEndCases())
        {
            SCOPED_TRACE (std::string (noteCase.name) + " in blocks of " + std::to_string (block));
            LoadedInstrument loaded;
            auto& instance = loaded.instance;
            ASSERT_TRUE (instance.created() && instance.activate (48000.0, block));
            ClapHost::InputEvents events;
            steadyGrunt (instance, events, false);
            const auto gain = named (instance, "Lautstärke");
            for (uint32_t t = 77; t < at (noteCase.seconds); t += 1001)
                events.parameter (t, gain->id, -12.0, gain->cookie);
            noteCase.play (instance, events);
            const auto audio = instance.render (noteCase.seconds, block, events);
            const auto sent = instance.takeSentNotes();
            EXPECT_EQ (instance.output().outOfOrder, 0);
            EXPECT_EQ (instance.output().refused, 0);

            std::string told;
            for (const auto& n : sent)
                told += " [" + std::to_string (n.noteId) + " " + std::to_string (n.channel) + " " +
                        std::to_string (n.key) + " at " + std::to_string (n.time) + "]";
            ASSERT_EQ (sent.size(), noteCase.ends.size()) << "sent:" << told;
            for (const auto& expected : noteCase.ends)
            {
                SCOPED_TRACE ("note " + std::to_string (expected.noteId) + ", key " + std::to_string (expected.key));
                const auto sample =
                    expected.silentTo > 0 ? lastSounding (audio, expected.silentFrom, expected.silentTo) : expected.at;
                ASSERT_LT (sample, at (noteCase.seconds)) << "the note never ended";
                const auto count = std::count_if (sent.begin(), sent.end(),
                                                  [&] (const ClapHost::SentNote& n) {
                                                      return n.key == expected.key && n.noteId == expected.noteId &&
                                                             n.channel == expected.channel;
                                                  });
                ASSERT_EQ (count, 1);
                const auto& end = *std::find_if (sent.begin(), sent.end(),
                                                 [&] (const ClapHost::SentNote& n) {
                                                     return n.key == expected.key && n.noteId == expected.noteId &&
                                                            n.channel == expected.channel;
                                                 });
                EXPECT_EQ (end.type, CLAP_EVENT_NOTE_END);
                EXPECT_EQ (end.port, 0);
                EXPECT_EQ (end.time, sample);
            }
        }
    }
}

// A host's eight knobs reach the window's controls in its order, the rows from top to bottom, then the knobs from
// left to right, on two pages named by their first and last control.
TEST (ClapPlugin, RemoteControlPagesFollowTheWindow)
{
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    ASSERT_TRUE (instance.created());
    const auto* controls = instance.extension<clap_plugin_remote_controls> (CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_NE (controls, nullptr);
    std::map<clap_id, std::string> names;
    for (const auto& parameter : instance.parameters())
        names[parameter.id] = parameter.name;

    const std::vector<std::pair<std::string, std::vector<std::string>>> expected {
        { "Klang – Atem", { "Klang", "Ruf", "Spielweise", "Stachel", "Alter", "Rauheit", "Schnauze", "Atem" } },
        { "Tonschärfe – Streuung", { "Tonschärfe", "Ausklang", "Stall", "Lautstärke", "Streuung" } },
    };
    ASSERT_EQ (controls->count (instance.get()), expected.size());
    std::set<clap_id> pageIds;
    for (uint32_t p = 0; p < expected.size(); ++p)
    {
        clap_remote_controls_page page {};
        ASSERT_TRUE (controls->get (instance.get(), p, &page));
        EXPECT_STREQ (page.section_name, "Borstenspiel");
        EXPECT_EQ (page.page_name, expected[p].first);
        pageIds.insert (page.page_id);
        std::vector<std::string> shown;
        for (const auto id : page.param_ids)
            if (id != CLAP_INVALID_ID)
                shown.push_back (names.count (id) != 0 ? names[id] : "(unknown " + std::to_string (id) + ")");
        EXPECT_EQ (shown, expected[p].second);
    }
    EXPECT_EQ (pageIds.size(), expected.size());
}

#if defined(__SANITIZE_ADDRESS__)
// After a first block, process touches the heap for nothing: not for notes, expressions, MIDI, chokes or
// parameter events, at any block size up to the one activated.
TEST (ClapPlugin, ProcessAllocatesNothing)
{
    LoadedInstrument loaded;
    auto& instance = loaded.instance;
    ASSERT_TRUE (instance.created() && instance.activate (48000.0, 4096));
    const auto gain = instance.parameterNamed ("Lautstärke");
    const auto age = instance.parameterNamed ("Alter");
    ASSERT_TRUE (gain && age);

    std::vector<ClapHost::InputEvents> blocks (40);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& events = blocks[b];
        const auto key = (int16_t) (40 + b % 30);
        events.noteOn (0, (int32_t) b, (int16_t) (b % 16), key);
        events.noteExpression (1, CLAP_NOTE_EXPRESSION_TUNING, (int32_t) b, -1, -1, 0.5);
        events.noteExpression (2, CLAP_NOTE_EXPRESSION_PRESSURE, -1, -1, key, 0.8);
        events.noteExpression (3, CLAP_NOTE_EXPRESSION_BRIGHTNESS, (int32_t) b, -1, -1, 0.9);
        events.noteExpression (4, CLAP_NOTE_EXPRESSION_VOLUME, (int32_t) b, -1, -1, 1.5);
        events.midi (5, 0x90, (uint8_t) (key + 3), 90);
        events.midi (6, 0xd0, 100, 0);
        events.parameter (7, gain->id, -3.0 - (double) (b % 5), gain->cookie);
        events.parameter (8, age->id, 0.1 * (double) (b % 7), age->cookie);
        if (b >= 4)
        {
            events.noteOff (9, (int32_t) (b - 4), -1, -1);
            events.noteChoke (10, -1, -1, (int16_t) (40 + (b - 3) % 30));
            events.midi (11, 0x80, (uint8_t) (40 + (b - 4) % 30 + 3), 0);
        }
    }
    std::vector<float> left, right;
    left.reserve (4096);
    right.reserve (4096);
    // A first block sets up what the framework sets up once.
    instance.process (512, blocks[0], left, right);

    ASSERT_TRUE (HeapCounting::installed());
    HeapCounting::calls = 0;
    const uint32_t sizes[] = { 1, 17, 512, 4096, 64, 333 };
    for (size_t b = 1; b < blocks.size(); ++b)
    {
        const auto frames = sizes[b % std::size (sizes)];
        left.resize (frames);
        right.resize (frames);
        HeapCounting::counting = true;
        // The block's buffers already have room: process is handed them as they are.
        instance.process (frames, blocks[b], left, right);
        HeapCounting::counting = false;
    }
    EXPECT_EQ (HeapCounting::calls.load(), 0);
    // The notes' ends went out on the way, into the host's room.
    EXPECT_GT (instance.takeSentNotes().size(), 30u);
    EXPECT_EQ (instance.output().refused, 0);
}
#endif
