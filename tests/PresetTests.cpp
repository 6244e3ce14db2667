// Presets: the text format as files carry it, good and damaged; the factory's sounds as they sound; the user's
// folder; and the processor loading one while it plays, and keeping its name in the saved state.

#include "engine/BorstenspielProcessor.h"
#include "engine/PresetLibrary.h"
#include "support/AllocationCounter.h"
#include "support/Render.h"
#include "support/Scales.h"
#include "support/Spectrum.h"

#include <FactoryPresetFiles.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace borstenspiel;

namespace
{
size_t indexOf (const ParameterDescription& parameter)
{
    return (size_t) (std::find (Parameters::all.begin(), Parameters::all.end(), &parameter) - Parameters::all.begin());
}

float valueOf (const Preset& preset, const ParameterDescription& parameter)
{
    return preset.values[indexOf (parameter)];
}

// A good preset's text with one line replaced (or, with an empty replacement, left out).
std::string withLine (const std::string& key, const std::string& replacement)
{
    auto text = PresetFormat::write (Preset::defaults ("Berta"));
    const auto start = text.find ("\n" + key + ":") + 1;
    const auto end = text.find ('\n', start) + 1;
    return text.replace (start, end - start, replacement.empty() ? "" : replacement + "\n");
}

Preset parsed (std::string_view text)
{
    auto read = PresetFormat::parse (text, "test.bspreset");
    if (auto* error = std::get_if<PresetError> (&read))
        ADD_FAILURE() << error->message;
    return std::get_if<Preset> (&read) != nullptr ? std::get<Preset> (read) : Preset {};
}
} // namespace

TEST (PresetFormat, WritesWhatItReadsBackValueForValueWithItsTuning)
{
    auto preset = Preset::defaults ("Dicke Berta");
    preset.description = "Eine Sau, die „grunzt“ – und quiekt";
    preset.values[indexOf (Parameters::call)] = 2.0f;
    preset.values[indexOf (Parameters::source)] = 1.0f;
    preset.values[indexOf (Parameters::age)] = -0.123f;
    preset.values[indexOf (Parameters::release)] = 1.7777f;
    preset.values[indexOf (Parameters::gain)] = -23.9f;
    preset.values[indexOf (Parameters::style)] = 1.0f;
    preset.values[indexOf (Parameters::vary)] = 0.25f;
    auto tuned = makeTuning (Scales::nineteenToneEqual(), "19.scl", Scales::justMap, "just.kbm");
    ASSERT_TRUE (std::holds_alternative<Tuning> (tuned));
    preset.tuning = std::get<Tuning> (tuned);

    const auto text = PresetFormat::write (preset);
    EXPECT_NE (text.find ("call: Oink\n"), std::string::npos) << text; // choices by their names
    EXPECT_NE (text.find ("source: Echte Schweine\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("style: Natürlich\nvary: 0.25\n"), std::string::npos) << text;
    const auto back = parsed (text);
    EXPECT_EQ (back.name, preset.name);
    EXPECT_EQ (back.description, preset.description);
    EXPECT_EQ (back.values, preset.values);
    EXPECT_FALSE (back.tuning.standard);
    EXPECT_EQ (back.tuning.scaleName, "19.scl");
    EXPECT_EQ (back.tuning.mapName, "just.kbm");
    EXPECT_EQ (back.tuning.pitches.mapped, preset.tuning.pitches.mapped);
    EXPECT_EQ (back.tuning.pitches.semitones, preset.tuning.pitches.semitones);
    // Written again, the text is the same: nothing drifts from one save to the next.
    EXPECT_EQ (PresetFormat::write (back), text);

    // Without a tuning, it reads back in standard tuning.
    EXPECT_TRUE (parsed (PresetFormat::write (Preset::defaults ("Glatt"))).tuning.standard);
}

TEST (PresetFormat, ReadsWhatPeopleWriteByHand)
{
    const std::string text = "\xef\xbb\xbf# Mein Klang\r\n\r\nBorstenspiel preset, format 1\r\nname:  Rosa \r\n"
                             "call: 3\r\nsource: Synthese\r\ntune: 0.5\r\nspike: 1\r\nage: -1\r\nrough: 0\r\n"
                             "snout: +0.25\r\nbreath: 0.0\r\nrelease: 2\r\nstall: 1e-1\r\ngain: 6\r\n";
    const auto preset = parsed (text);
    EXPECT_EQ (preset.name, "Rosa");
    EXPECT_EQ (preset.description, "");
    EXPECT_EQ (valueOf (preset, Parameters::call), 3.0f);
    EXPECT_EQ (valueOf (preset, Parameters::snout), 0.25f);
    EXPECT_EQ (valueOf (preset, Parameters::stall), 0.1f);
    EXPECT_EQ (valueOf (preset, Parameters::release), 2.0f);
}

// A file from before the playing style and the variance: they take their defaults, every other value is the file's.
TEST (PresetFormat, AFileFromBeforeTheParametersAddedSinceReadsWithTheirDefaults)
{
    const std::string text = "Borstenspiel preset, format 1\nname: Alt\ncall: Oink\nsource: Echte Schweine\n"
                             "tune: 0.25\nspike: 0.9\nage: -0.7\nrough: 0.1\nsnout: 0.8\nbreath: 0.4\n"
                             "release: 1.3\nstall: 0.6\ngain: -7.5\n";
    const auto preset = parsed (text);
    const std::pair<const ParameterDescription*, float> expected[] = {
        { &Parameters::call, 2.0f },  { &Parameters::source, 1.0f }, { &Parameters::tune, 0.25f },
        { &Parameters::spike, 0.9f }, { &Parameters::age, -0.7f },   { &Parameters::rough, 0.1f },
        { &Parameters::snout, 0.8f }, { &Parameters::breath, 0.4f }, { &Parameters::release, 1.3f },
        { &Parameters::stall, 0.6f }, { &Parameters::gain, -7.5f },  { &Parameters::style, 0.0f },
        { &Parameters::vary, 0.0f },
    };
    ASSERT_EQ (std::size (expected), Parameters::all.size());
    for (const auto& [parameter, value] : expected)
        EXPECT_EQ (valueOf (preset, *parameter), value) << parameter->id;

    // Either may be given alone, the other keeping its default.
    const auto natural = parsed (text + "style: Natürlich\n");
    EXPECT_EQ (valueOf (natural, Parameters::style), 1.0f);
    EXPECT_EQ (valueOf (natural, Parameters::vary), 0.0f);
    EXPECT_EQ (valueOf (parsed (text + "vary: 0.5\n"), Parameters::vary), 0.5f);
}

TEST (PresetFormat, RefusesDamagedFilesNamingTheFileAndWhatIsWrong)
{
    const auto good = PresetFormat::write (Preset::defaults ("Berta"));
    const struct
    {
        std::string text, expected;
    } cases[] = {
        { "", "Berta.bspreset is empty" },
        { "\n# only a comment\n\n", "is empty" },
        { "name: Berta\n", "line 1: not a Borstenspiel preset" },
        { "Borstenspiel preset, format 2\nname: Berta\n", "line 1: made by a newer Borstenspiel (format 2)" },
        { "Borstenspiel preset, format one\n", "names no format" },
        { withLine ("age", "age: 3"), "line 8: age 3 is outside -1 to 1" },
        { withLine ("gain", "gain: -30"), "gain -30 is outside -24 to 6" },
        { withLine ("age", "age: nan"), "age „nan“ is not a number" },
        { withLine ("age", "age: 0.5 und mehr"), "is not a number" },
        { withLine ("call", "call: Muh"), "call „Muh“ is none of Nach Alter, Grunzen, Oink, Quieken" },
        { withLine ("call", "call: 4"), "is none of" },
        // From a later version whose playing style this one does not know.
        { withLine ("style", "style: Wild"), "style „Wild“ is none of Gestimmt, Natürlich" },
        { withLine ("style", "style: 2"), "style „2“ is none of" },
        { withLine ("vary", "vary: 1.5"), "line 16: vary 1.5 is outside 0 to 1" },
        { withLine ("age", ""), "gives no value for age" },
        { withLine ("gain", ""), "gives no value for gain" },
        { withLine ("name", ""), "gives no name" },
        { withLine ("name", "name: a/b"), "„/“ is not allowed" },
        { withLine ("name", "name: "), "a preset needs a name" },
        { good + "wobble: 1\n", "line 17: „wobble“ is no setting this Borstenspiel knows" },
        { good + "age: 0\n", "„age“ is given twice" },
        { good + "Lautstärke\n", "is no setting (setting: value)" },
        { good + "| 100.0\n", "a „|“ line belongs under „scale:“ or „map:“" },
        { good + "scale: 12\n", "the lines of „scale“ follow it" },
        { good + "scale:\nmap-name: x.kbm\n", "„scale:“ has no lines" },
        { good + "scale-name: weg.scl\n", "names a tuning file but holds none" },
        { good + "scale:\n| ! bad.scl\n| \n| 1\n| abc\n", "carries a tuning that does not tune: " },
        { good + "description: \xff\xfe\n", "is not a text in UTF-8" },
        { good + std::string (1, '\0'), "is not a text in UTF-8" },
        { good + "# " + std::string (PresetFormat::maxFileBytes, 'x'), "is too large" },
    };
    for (const auto& c : cases)
    {
        const auto read = PresetFormat::parse (c.text, "/some/folder/Berta.bspreset");
        ASSERT_TRUE (std::holds_alternative<PresetError> (read)) << c.text.substr (0, 200);
        const auto& message = std::get<PresetError> (read).message;
        EXPECT_EQ (message.rfind ("Berta.bspreset", 0), 0u) << message;
        EXPECT_NE (message.find (c.expected), std::string::npos) << message;
    }
}

TEST (PresetFormat, NamesThatEverySystemCanKeepAsFileNames)
{
    for (const auto* good : { "Berta", "Alte Sau 2", "Ferkel (hell)", "Größe · Ruf – „Oink“", "v1.2", "CONSOLE" })
        EXPECT_FALSE (PresetFormat::nameProblem (good).has_value()) << good;
    for (const auto* bad : { "", "   ", "a/b", "a\\b", "a:b", "a*", "wer?", "<b>", "\"q\"", "a|b", "tab\there", "ends.",
                             "ends ", " begins", "CON", "nul.txt", "Com1", "LPT9", "\xc3" })
        EXPECT_TRUE (PresetFormat::nameProblem (bad).has_value()) << bad;
    EXPECT_TRUE (PresetFormat::nameProblem (std::string (PresetFormat::maxNameBytes + 1, 'a')).has_value());
    EXPECT_FALSE (PresetFormat::nameProblem (std::string (PresetFormat::maxNameBytes, 'a')).has_value());
}

// The factory's sounds: every file read, and between them the instrument's whole range.
TEST (FactoryPresets, EveryFileReadsAndTogetherTheyShowTheInstrumentsRange)
{
    const auto& presets = FactoryPresets::all();
    ASSERT_EQ ((int) presets.size(), FactoryPresetFiles::namedResourceListSize);
    ASSERT_GE (presets.size(), 12u);

    std::set<std::string> names;
    std::set<float> sources, calls;
    float youngest = 1.0f, oldest = -1.0f, driest = 1.0f, widest = 0.0f, roughest = 0.0f, mostBreath = 0.0f;
    int tuned = 0;
    for (const auto& preset : presets)
    {
        EXPECT_TRUE (names.insert (preset.name).second) << preset.name;
        EXPECT_FALSE (PresetFormat::nameProblem (preset.name).has_value()) << preset.name;
        EXPECT_GT (preset.description.size(), 20u) << preset.name;
        sources.insert (valueOf (preset, Parameters::source));
        calls.insert (valueOf (preset, Parameters::call));
        youngest = std::min (youngest, valueOf (preset, Parameters::age));
        oldest = std::max (oldest, valueOf (preset, Parameters::age));
        driest = std::min (driest, valueOf (preset, Parameters::stall));
        widest = std::max (widest, valueOf (preset, Parameters::stall));
        roughest = std::max (roughest, valueOf (preset, Parameters::rough));
        mostBreath = std::max (mostBreath, valueOf (preset, Parameters::breath));
        tuned += preset.tuning.standard ? 0 : 1;
    }
    EXPECT_EQ (sources.size(), 2u);
    EXPECT_EQ (calls.size(), 4u);
    EXPECT_LE (youngest, -0.8f);
    EXPECT_GE (oldest, 0.8f);
    EXPECT_EQ (driest, 0.0f);
    EXPECT_GE (widest, 0.8f);
    EXPECT_GE (roughest, 0.8f);
    EXPECT_GE (mostBreath, 0.5f);
    EXPECT_GE (tuned, 2);

    // The fifteen made before the playing style and the variety play them at their defaults; the later ones
    // show the natural style, with notes that vary.
    constexpr size_t madeBefore = 15;
    int natural = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        if (i < madeBefore)
        {
            EXPECT_EQ (valueOf (preset, Parameters::style), 0.0f) << preset.name;
            EXPECT_EQ (valueOf (preset, Parameters::vary), 0.0f) << preset.name;
        }
        else if (valueOf (preset, Parameters::style) == 1.0f)
        {
            ++natural;
            EXPECT_GT (valueOf (preset, Parameters::vary), 0.0f) << preset.name;
        }
    }
    EXPECT_GE (natural, 4);

    // The first is the sound the instrument starts with.
    EXPECT_EQ (presets.front().values, Preset::defaults ("").values);
    EXPECT_TRUE (presets.front().tuning.standard);
}

namespace
{
// Octave-band energies (62.5 Hz to 16 kHz) of a chord's call and release, in decibels.
std::vector<double> bandLevelsOf (const Preset& preset, double rate)
{
    BorstenspielProcessor processor;
    processor.loadPreset (preset);
    Renderer render (processor, rate, 512);
    render.block (512, { { 0, on (43, 0.8f) }, { 0, on (55, 0.8f) }, { 0, on (64, 0.8f) }, { 0, on (79, 0.8f) } });
    render.run ((int) rate);
    render.block (512, { { 0, off (43) }, { 0, off (55) }, { 0, off (64) }, { 0, off (79) } });
    render.run ((int) rate / 2);

    const auto& left = render.channel (0);
    const size_t frame = 4096;
    Spectrum::Transform transform (frame);
    std::vector<double> bands (9, 1e-20);
    for (size_t start = 0; start + frame <= left.size(); start += frame)
    {
        std::vector<std::complex<double>> x (frame);
        for (size_t i = 0; i < frame; ++i)
            x[i] = left[start + i] * (0.5 - 0.5 * std::cos (6.283185307179586 * (double) i / (double) frame));
        transform.forward (x);
        for (size_t k = 1; k < frame / 2; ++k)
        {
            const auto hz = (double) k * rate / (double) frame;
            const auto band = std::floor (std::log2 (hz / 62.5));
            if (band >= 0.0 && band < 9.0)
                bands[(size_t) band] += std::norm (x[k]);
        }
    }
    for (auto& band : bands)
        band = 10.0 * std::log10 (band);
    return bands;
}
} // namespace

TEST (FactoryPresets, EachSoundsUnlikeEveryOtherAndStaysWithinBounds)
{
    const auto& presets = FactoryPresets::all();
    const double rate = 44100.0;
    std::vector<std::vector<double>> levels;
    for (const auto& preset : presets)
        levels.push_back (bandLevelsOf (preset, rate));

    for (size_t a = 0; a < presets.size(); ++a)
    {
        // Heard at all in the bands where a pig calls.
        EXPECT_GT (*std::max_element (levels[a].begin() + 1, levels[a].begin() + 6), 40.0) << presets[a].name;
        for (size_t b = a + 1; b < presets.size(); ++b)
        {
            double largest = 0.0;
            for (size_t band = 0; band < levels[a].size(); ++band)
                largest = std::max (largest, std::abs (levels[a][band] - levels[b][band]));
            EXPECT_GE (largest, 1.5) << presets[a].name << " and " << presets[b].name << " sound alike";
        }
    }
}

TEST (FactoryPresets, TunedOnesPlayTheirScale)
{
    // Nineteen steps to the octave: key 60 is middle C, key 79 an octave above it.
    const auto* nineteen = FactoryPresets::find ("Neunzehn Ferkel");
    ASSERT_NE (nineteen, nullptr);
    const auto& semitones = nineteen->tuning.pitches.semitones;
    EXPECT_NEAR (semitones[79] - semitones[60], 12.0f, 1e-4f);
    EXPECT_NEAR (semitones[61] - semitones[60], 12.0f / 19.0f, 1e-4f);
    EXPECT_NEAR (semitones[60], 60.0f, 1e-4f);
}

class UserPresetFolder : public ::testing::Test
{
protected:
    juce::TemporaryFile place { "presets" };
    UserPresets presets { place.getFile() };

    ~UserPresetFolder() override { place.getFile().deleteRecursively(); }

    static Preset named (const std::string& name, float age)
    {
        auto preset = Preset::defaults (name);
        preset.values[indexOf (Parameters::age)] = age;
        return preset;
    }
};

TEST_F (UserPresetFolder, SavesOverwritesOnlyWhenToldRenamesAndDeletes)
{
    EXPECT_TRUE (presets.list().presets.empty()); // no folder yet
    ASSERT_FALSE (presets.save (named ("Berta", 0.5f), false).has_value());
    EXPECT_TRUE (presets.fileFor ("Berta").existsAsFile());

    // An existing one is kept unless overwriting was asked for.
    ASSERT_TRUE (presets.save (named ("Berta", -0.5f), false).has_value());
    EXPECT_EQ (valueOf (presets.list().presets.at (0), Parameters::age), 0.5f);
    ASSERT_FALSE (presets.save (named ("Berta", -0.5f), true).has_value());
    EXPECT_EQ (valueOf (presets.list().presets.at (0), Parameters::age), -0.5f);
    // Nothing is left beside it.
    EXPECT_EQ (place.getFile().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (place.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A factory name, and a name no file can carry, are refused.
    EXPECT_TRUE (presets.save (named ("Alter Eber", 0.0f), false).has_value());
    EXPECT_TRUE (presets.save (named ("a/b", 0.0f), false).has_value());

    ASSERT_FALSE (presets.save (named ("Anna", 0.1f), false).has_value());
    EXPECT_TRUE (presets.rename ("Berta", "Anna").has_value()); // taken
    ASSERT_FALSE (presets.rename ("Berta", "Zenzi").has_value());
    const auto listed = presets.list().presets;
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "Anna");
    EXPECT_EQ (listed[1].name, "Zenzi");
    EXPECT_EQ (valueOf (listed[1], Parameters::age), -0.5f);
    EXPECT_FALSE (presets.exists ("Berta"));

    ASSERT_FALSE (presets.remove ("Anna").has_value());
    EXPECT_TRUE (presets.remove ("Anna").has_value());
    EXPECT_EQ (presets.list().presets.size(), 1u);
}

TEST_F (UserPresetFolder, ListsEveryGoodPresetAndNamesTheBadOnes)
{
    ASSERT_FALSE (presets.save (named ("Gut", 0.2f), false).has_value());
    presets.fileFor ("Kaputt").replaceWithText ("Borstenspiel preset, format 1\nname: Kaputt\nage: 9\n");
    presets.fileFor ("Leer").replaceWithText ("");
    presets.folder().getChildFile ("notes.txt").replaceWithText ("not a preset, not listed");

    const auto listing = presets.list();
    ASSERT_EQ (listing.presets.size(), 1u);
    EXPECT_EQ (listing.presets[0].name, "Gut");
    ASSERT_EQ (listing.problems.size(), 2u);
    for (const auto& problem : listing.problems)
        EXPECT_TRUE (problem.rfind ("Kaputt.bspreset", 0) == 0 || problem.rfind ("Leer.bspreset", 0) == 0) << problem;
}

namespace
{
juce::MemoryBlock stateOf (BorstenspielProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

TEST (ProcessorPresets, ALoadedPresetSetsEveryParameterAndTheTuningAndIsMarkedWhenChanged)
{
    BorstenspielProcessor processor;
    const auto* eber = FactoryPresets::find ("Alter Eber");
    const auto* nineteen = FactoryPresets::find ("Neunzehn Ferkel");
    ASSERT_TRUE (eber != nullptr && nineteen != nullptr);

    EXPECT_EQ (processor.presetName(), "");
    processor.loadPreset (*nineteen);
    EXPECT_FALSE (processor.tuning().standard);
    processor.loadPreset (*eber);
    EXPECT_EQ (processor.presetName(), "Alter Eber");
    EXPECT_FALSE (processor.soundChangedSincePreset());
    EXPECT_TRUE (processor.tuning().standard);
    for (size_t i = 0; i < Parameters::all.size(); ++i)
        EXPECT_NEAR (processor.parameters.getRawParameterValue (Parameters::all[i]->id)->load(), eber->values[i], 1e-6f)
            << Parameters::all[i]->id;
    EXPECT_EQ (processor.currentSound ("x").values, eber->values);

    setParameter (processor, "stall", 0.5f);
    EXPECT_TRUE (processor.soundChangedSincePreset());
    setParameter (processor, "stall", valueOf (*eber, Parameters::stall));
    EXPECT_FALSE (processor.soundChangedSincePreset());
    processor.setTuning (nineteen->tuning);
    EXPECT_TRUE (processor.soundChangedSincePreset());
}

TEST (ProcessorPresets, TheStateKeepsThePresetsNameAndWithoutOneStaysAsItWas)
{
    BorstenspielProcessor fresh;
    const auto plain = stateOf (fresh);

    BorstenspielProcessor processor;
    processor.loadPreset (*FactoryPresets::find ("Hofkapelle")); // the defaults, by name
    const auto named = stateOf (processor);
    EXPECT_NE (named, plain);

    BorstenspielProcessor reopened;
    reopened.setStateInformation (named.getData(), (int) named.getSize());
    EXPECT_EQ (reopened.presetName(), "Hofkapelle");
    EXPECT_FALSE (reopened.soundChangedSincePreset());
    EXPECT_EQ (stateOf (reopened), named);

    // Changed before saving, it is still marked changed when reopened.
    setParameter (processor, "gain", -6.0f);
    const auto changed = stateOf (processor);
    BorstenspielProcessor reopenedChanged;
    reopenedChanged.setStateInformation (changed.getData(), (int) changed.getSize());
    EXPECT_EQ (reopenedChanged.presetName(), "Hofkapelle");
    EXPECT_TRUE (reopenedChanged.soundChangedSincePreset());

    // A state without a preset forgets the one chosen, and saves as before presets.
    reopened.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (reopened.presetName(), "");
    EXPECT_EQ (stateOf (reopened), plain);
}

TEST (ProcessorPresets, LoadingOneWhileNotesSoundAllocatesNothingOnTheAudioThreadAndStaysFinite)
{
    BorstenspielProcessor processor;
    Renderer render (processor, 48000.0, 256);
    render.block (256, { { 0, on (48) }, { 0, on (60) }, { 0, on (72) } });
    render.run (48000);

    long allocations = 0;
    for (const auto& preset : FactoryPresets::all())
    {
        processor.loadPreset (preset); // on this thread, as the window does between blocks
        render.load (256, {});
        AllocationScope scope;
        processor.processBlock (render.buffer, render.midi);
        allocations += scope.count();
        Audio::append (render.rendered, render.buffer, 256);
        render.run (4096);
    }
    EXPECT_EQ (allocations, 0);
    for (const auto& channel : render.rendered)
        for (const auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= 1.0f);
}
