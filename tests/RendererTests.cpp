#include "engine/BorstenspielProcessor.h"
#include "engine/PresetLibrary.h"
#include "support/Midi.h"
#include "support/Pitch.h"
#include "support/Program.h"
#include "support/Render.h"
#include "support/Scales.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <variant>
#include <vector>

using namespace borstenspiel;

// borstenspiel-render, run as the program it is: every test starts the built executable.
namespace
{
Outcome runRenderer (const juce::StringArray& arguments, Capture capture = Capture::errors)
{
    return runProgram (BORSTENSPIEL_RENDER_PROGRAM, arguments, capture);
}

struct WavFacts
{
    double sampleRate;
    int numChannels;
    int bitsPerSample;
    juce::int64 numSamples;
    float peak;
    std::vector<float> left;
};

std::optional<WavFacts> readWav (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return std::nullopt;

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    const auto* left = samples.getReadPointer (0);
    return WavFacts { reader->sampleRate,
                      (int) reader->numChannels,
                      (int) reader->bitsPerSample,
                      reader->lengthInSamples,
                      samples.getMagnitude (0, samples.getNumSamples()),
                      std::vector<float> (left, left + samples.getNumSamples()) };
}

// A song as sequencers write it: the tempo map in the first track, the notes in the second. The tempo halves
// after the first beat, so a renderer that ignores the map gets the length wrong.
struct TestSong
{
    static constexpr int ticksPerBeat = 480;
    static constexpr double secondsPerBeatAtFirst = 0.5;
    static constexpr double secondsPerBeatLater = 1.0;
    static constexpr double tempoChangeBeat = 1.0;

    struct Note
    {
        int key;
        double startBeat, endBeat;
    };
    // A grunt, an oink and a squeal.
    static constexpr Note notes[] = { { 40, 0.0, 0.5 }, { 60, 1.0, 1.5 }, { 80, 2.0, 3.0 } };
    static constexpr double lastBeat = 3.0;

    static double secondsAtBeat (double beat)
    {
        return std::min (beat, tempoChangeBeat) * secondsPerBeatAtFirst +
               std::max (0.0, beat - tempoChangeBeat) * secondsPerBeatLater;
    }

    static void write (const juce::File& file)
    {
        const auto ticks = [] (double beat) { return beat * ticksPerBeat; };
        const auto microsecondsPerBeat = [] (double seconds) { return juce::roundToInt (seconds * 1.0e6); };

        juce::MidiMessageSequence tempoMap, keys;
        tempoMap.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerBeat (secondsPerBeatAtFirst)), 0.0);
        tempoMap.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerBeat (secondsPerBeatLater)),
                           ticks (tempoChangeBeat));
        for (const auto& note : notes)
        {
            keys.addEvent (juce::MidiMessage::noteOn (1, note.key, 0.9f), ticks (note.startBeat));
            keys.addEvent (juce::MidiMessage::noteOff (1, note.key), ticks (note.endBeat));
        }

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerBeat);
        midi.addTrack (tempoMap);
        midi.addTrack (keys);
        juce::FileOutputStream out (file);
        midi.writeTo (out);
    }
};

// One key held from the start, alone in its file.
void writeHeldKey (const juce::File& file, int key, double seconds)
{
    constexpr int ticksPerSecond = 960; // one beat a second
    juce::MidiMessageSequence keys;
    keys.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);
    keys.addEvent (juce::MidiMessage::noteOn (1, key, 1.0f), 0.0);
    keys.addEvent (juce::MidiMessage::noteOff (1, key), seconds * ticksPerSecond);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerSecond);
    midi.addTrack (keys);
    juce::FileOutputStream out (file);
    midi.writeTo (out);
}

// How the renderer reports a parameter it plays with: the name and the text the instrument shows.
juce::String reading (const char* id, float value)
{
    BorstenspielProcessor processor;
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->getName (64) + " " + parameter->getText (parameter->convertTo0to1 (value), 64);
}

class RenderProgram : public ::testing::Test
{
protected:
    juce::File folder;
    juce::File song, output;

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("borstenspiel-render-test", "", false);
        ASSERT_TRUE (folder.createDirectory());
        song = folder.getChildFile ("song.mid");
        output = folder.getChildFile ("out.wav");
        TestSong::write (song);
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Every file in the folder, hidden ones included.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    // Arguments may name files in the test's folder as "$dir/name".
    juce::StringArray inFolder (std::initializer_list<const char*> arguments) const
    {
        juce::StringArray expanded;
        for (const auto* argument : arguments)
            expanded.add (juce::String (argument).replace ("$dir", folder.getFullPathName()));
        return expanded;
    }

    void writeFile (const char* name, const std::string& text) const
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (text.data(), text.size()));
    }

    float peakWithSettings (const juce::StringArray& settings)
    {
        auto arguments = settings;
        arguments.addArray (juce::StringArray { "--rate", "22050", song.getFullPathName(), output.getFullPathName() });
        const auto outcome = runRenderer (arguments);
        EXPECT_EQ (outcome.exitCode, 0) << outcome.text;
        const auto wav = readWav (output);
        return wav ? wav->peak : -1.0f;
    }
};
} // namespace

TEST_F (RenderProgram, TheDemoPhraseSoundsAtTheDefaultRateForAboutNineSecondsAndTheTail)
{
    const auto outcome = runRenderer ({ output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.text;
    EXPECT_TRUE (outcome.text.contains (output.getFullPathName())) << outcome.text;

    const auto wav = readWav (output);
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->sampleRate, 48000.0);
    EXPECT_EQ (wav->numChannels, 2);
    EXPECT_EQ (wav->bitsPerSample, 24);

    const double defaultTail = 3.0;
    const double seconds = (double) wav->numSamples / wav->sampleRate;
    EXPECT_GE (seconds, 8.0 + defaultTail);
    EXPECT_LE (seconds, 10.0 + defaultTail);

    // Grunts, oinks and squeals, not silence.
    EXPECT_GT (wav->peak, juce::Decibels::decibelsToGain (-30.0f));
}

// Eight voices side by side where the processor has AVX2, four with BORSTENSPIEL_FORCE_SSE2 set or without AVX2;
// the files are the same bytes either way.
TEST_F (RenderProgram, TheVoicesRenderEightSideBySideWhereTheProcessorAllowsAndTheSameEitherWay)
{
    const auto fourLaneOutput = folder.getChildFile ("four.wav");
    const auto usual = runRenderer ({ "--rate", "44100", "--block", "333", output.getFullPathName() });
    const auto forced = runProgram ("/usr/bin/env",
                                    { "BORSTENSPIEL_FORCE_SSE2=1", BORSTENSPIEL_RENDER_PROGRAM, "--rate", "44100",
                                      "--block", "333", fourLaneOutput.getFullPathName() },
                                    Capture::errors);
    ASSERT_EQ (usual.exitCode, 0) << usual.text;
    ASSERT_EQ (forced.exitCode, 0) << forced.text;

    const bool eight = processorRunsEightLanes() && lanePathAtStartUp() == LanePath::eight;
    EXPECT_TRUE (usual.text.contains (eight ? "Voices: 8 side by side" : "Voices: 4 side by side")) << usual.text;
    EXPECT_TRUE (forced.text.contains ("Voices: 4 side by side")) << forced.text;

    juce::MemoryBlock usualBytes, fourLaneBytes;
    ASSERT_TRUE (output.loadFileAsData (usualBytes));
    ASSERT_TRUE (fourLaneOutput.loadFileAsData (fourLaneBytes));
    EXPECT_GT (usualBytes.getSize(), 100000u);
    EXPECT_TRUE (usualBytes == fourLaneBytes);
}

TEST_F (RenderProgram, AMidiFileLastsThroughItsTempoMapPlusTheTailAtAnyRateAndBlockSize)
{
    const double rate = 22050.0, tail = 0.5;
    const auto outcome = runRenderer ({ "--rate", juce::String (rate), "--block", "7", "--tail", juce::String (tail),
                                        song.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.text;

    const auto wav = readWav (output);
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->sampleRate, rate);
    EXPECT_EQ (wav->numChannels, 2);
    const double expectedSamples = (TestSong::secondsAtBeat (TestSong::lastBeat) + tail) * rate;
    EXPECT_NEAR ((double) wav->numSamples, expectedSamples, 1.0);
}

TEST_F (RenderProgram, SettingsAndSavedStatesReachTheInstrument)
{
    // A state as the standalone program saves it, away from the defaults.
    const auto state = folder.getChildFile ("pen.state");
    {
        BorstenspielProcessor processor;
        for (const auto& [id, value] : { std::pair { "call", 3.0f }, std::pair { "gain", -7.5f } })
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        ASSERT_TRUE (state.replaceWithData (blob.getData(), blob.getSize()));
    }

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        std::vector<std::pair<const char*, float>> expected;
    };
    const Case cases[] = {
        { "a number in the parameter's units", { "--set", "gain=-6" }, { { "gain", -6.0f } } },
        { "a choice by its item name", { "--set", "source=Echte Schweine" }, { { "source", 1.0f } } },
        { "a value text with its unit", { "--set", "release=250 ms" }, { { "release", 0.25f } } },
        { "the parameters added later, by item name and value text",
          { "--set", juce::String::fromUTF8 ("style=Natürlich"), "--set", "vary=40 %" },
          { { "style", 1.0f }, { "vary", 0.4f } } },
        { "a saved state", { "--state", state.getFullPathName() }, { { "call", 3.0f }, { "gain", -7.5f } } },
        { "a setting over the saved state",
          { "--state", state.getFullPathName(), "--set", "gain=3" },
          { { "call", 3.0f }, { "gain", 3.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto arguments = c.arguments;
        arguments.addArray ({ "--rate", "22050", "--tail", "0", song.getFullPathName(), output.getFullPathName() });
        const auto outcome = runRenderer (arguments);
        ASSERT_EQ (outcome.exitCode, 0) << outcome.text;
        for (const auto& [id, value] : c.expected)
            EXPECT_TRUE (outcome.text.contains (reading (id, value))) << reading (id, value) << "\n" << outcome.text;
    }
}

TEST_F (RenderProgram, TheGainSettingMovesTheLevel)
{
    const float quiet = peakWithSettings ({ "--set", "gain=-24" });
    const float loud = peakWithSettings ({ "--set", "gain=6" });
    EXPECT_GT (quiet, 0.0f);
    EXPECT_GT (loud, 2.0f * quiet);
}

// Relative file names are taken from the folder the program starts in.
class StartingIn
{
public:
    explicit StartingIn (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~StartingIn() { previous.setAsCurrentWorkingDirectory(); }

private:
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};

TEST_F (RenderProgram, TuningFilesSetThePitchOfAKeyAlsoOverASavedTuning)
{
    writeFile ("nineteen.scl", Scales::nineteenToneEqual());
    writeFile ("a440.kbm", "! a440.kbm\n0\n0\n127\n60\n69\n440.0\n0\n"); // a degree a key, key 69 at 440 Hz
    const auto saveTuning = [&] (const char* name, const std::string& scale, const char* scaleName,
                                 const std::string& map, const char* mapName)
    {
        BorstenspielProcessor processor;
        processor.setTuning (std::get<Tuning> (makeTuning (scale, scaleName, map, mapName)));
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (blob.getData(), blob.getSize()));
    };
    saveTuning ("nineteen.state", Scales::nineteenToneEqual(), "nineteen.scl", "", "");
    saveTuning ("just.state", Scales::just, "just.scl", Scales::justMap, "just.kbm");
    constexpr int key = 62;
    writeHeldKey (folder.getChildFile ("held.mid"), key, 1.75);

    // Two degrees above middle C, or seven below the A at 440 Hz: the just map lays degrees 0 to 11 on the
    // keys from C up and puts key 69 at 440 Hz as the linear map does. Both lie far from the standard D and
    // from each other.
    const double fromMiddleC = Scales::nineteenToneHz (key);
    const double fromA440 = 440.0 * std::pow (2.0, (key - 69) / 19.0);
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        double expectedHz;
        const char* shown;
    };
    const Case cases[] = {
        { "a scale", { "--tuning", "nineteen.scl" }, fromMiddleC, "nineteen.scl (19-tone equal temperament)" },
        { "a scale with a keyboard map",
          { "--tuning", "nineteen.scl", "--keyboard-map", "a440.kbm" },
          fromA440,
          "nineteen.scl (19-tone equal temperament), keys mapped by a440.kbm" },
        { "a keyboard map for the state's scale",
          { "--state", "nineteen.state", "--keyboard-map", "a440.kbm" },
          fromA440,
          "nineteen.scl (19-tone equal temperament), keys mapped by a440.kbm" },
        { "a scale for the state's keyboard map",
          { "--state", "just.state", "--tuning", "nineteen.scl" },
          fromA440,
          "nineteen.scl (19-tone equal temperament), keys mapped by just.kbm" },
    };

    const StartingIn startingIn (folder);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A steady grunt, as in the instrument's own tuning tests.
        auto arguments = c.arguments;
        arguments.addArray ({ "--set", "call=Grunzen", "--set", "tune=1", "--set", "rough=0", "--set", "breath=0",
                              "--set", "stall=0", "--tail", "0", "held.mid", "out.wav" });
        const auto outcome = runRenderer (arguments);
        ASSERT_EQ (outcome.exitCode, 0) << outcome.text;
        EXPECT_TRUE (outcome.text.contains (juce::String ("Tuning: ") + c.shown + "\n")) << outcome.text;

        const auto wav = readWav (output);
        ASSERT_TRUE (wav.has_value());
        // Over whole cycles of the grunt's 4.2 Hz vibrato once it has faded in.
        const double hz = Pitch::meanFrequency (wav->left, wav->sampleRate, c.expectedHz, 0.7, 0.7 + 4.0 / 4.2);
        EXPECT_NEAR (Pitch::cents (hz, c.expectedHz), 0.0, 3.0) << hz << " Hz, expected " << c.expectedHz;
    }
}

namespace
{
// A take as an MPE controller records it: the zone announced, then each note on a member channel of its own with
// its timbre and bend sent before it starts, overlapping notes, a slide and pressure swelling while they sound.
void writeMpeTake (const juce::File& file)
{
    constexpr int ticksPerSecond = 960; // one beat a second
    juce::MidiMessageSequence take;
    const auto at = [&] (double seconds, const juce::MidiMessage& m) { take.addEvent (m, seconds * ticksPerSecond); };
    take.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);
    for (const auto& m : mpeZone (1, 15))
        at (0.0, m);

    // Middle C on channel 2 slides up a fifth (7 of the member channel's 48 semitones), later pressed harder.
    at (0.0, juce::MidiMessage::controllerEvent (2, 74, 64));
    at (0.0, juce::MidiMessage::pitchWheel (2, 8192));
    at (0.0, juce::MidiMessage::noteOn (2, 60, 0.8f));
    for (int step = 1; step <= 30; ++step)
        at (0.2 + 0.01 * step, juce::MidiMessage::pitchWheel (2, wheelFor (7.0 / 48.0 * step / 30.0)));
    for (int step = 0; step <= 50; ++step)
        at (1.7 + 0.01 * step, juce::MidiMessage::channelPressureChange (2, 2 * step));
    // C5 on channel 3 comes in over it, brighter, and holds its pitch.
    at (0.3, juce::MidiMessage::controllerEvent (3, 74, 90));
    at (0.3, juce::MidiMessage::pitchWheel (3, 8192));
    at (0.3, juce::MidiMessage::noteOn (3, 72, 0.7f));
    // A low note on channel 4 joins at the end, pressed at once.
    at (1.7, juce::MidiMessage::channelPressureChange (4, 110));
    at (1.7, juce::MidiMessage::pitchWheel (4, 8192));
    at (1.7, juce::MidiMessage::noteOn (4, 41, 0.9f));
    for (const int channel : { 2, 3, 4 })
        at (2.2, juce::MidiMessage::noteOff (channel, channel == 2 ? 60 : channel == 3 ? 72 : 41));

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerSecond);
    midi.addTrack (take);
    juce::FileOutputStream out (file);
    midi.writeTo (out);
}
} // namespace

TEST_F (RenderProgram, AnMpeTakePlaysAsItWasPlayed)
{
    const auto take = folder.getChildFile ("mpe.mid");
    writeMpeTake (take);
    const auto outcome =
        runRenderer ({ "--set", "call=Grunzen", "--set", "tune=1", "--set", "rough=0", "--set", "breath=0", "--set",
                       "stall=0", "--tail", "0.5", take.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.text;
    const auto wav = readWav (output);
    ASSERT_TRUE (wav.has_value());
    EXPECT_NEAR ((double) wav->numSamples / wav->sampleRate, 2.7, 0.01);
    EXPECT_LT (wav->peak, 1.0f);
    EXPECT_GT (wav->peak, 0.1f);

    // Both held notes over whole cycles of the grunt's vibrato, measured with windows of 16 periods that leave
    // the other's partials out (131 Hz away at the least): the slide has landed on the fifth, the other note
    // has not moved.
    const auto hzNear = [&] (double key)
    { return Pitch::meanFrequency (wav->left, wav->sampleRate, Pitch::keyHz (key), 0.7, 0.7 + 4.0 / 4.2, 16.0); };
    EXPECT_NEAR (Pitch::cents (hzNear (67), Pitch::keyHz (67)), 0.0, 3.0);
    EXPECT_NEAR (Pitch::cents (hzNear (72), Pitch::keyHz (72)), 0.0, 3.0);
}

TEST_F (RenderProgram, HelpListsEveryParameterAndTheOutputFormat)
{
    const auto outcome = runRenderer ({ "--help" }, Capture::output);
    ASSERT_EQ (outcome.exitCode, 0);
    EXPECT_TRUE (outcome.text.contains ("24-bit"));

    BorstenspielProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        EXPECT_TRUE (outcome.text.contains ("  " + id + " ")) << id;
    }
}

// The manual page's text as a reader sees it, on one line: requests and font changes gone, escapes resolved.
juce::String manualText (const juce::File& page)
{
    juce::StringArray words;
    for (auto line : juce::StringArray::fromLines (page.loadFileAsString()))
    {
        if (line.startsWith ("."))
        {
            const auto request = line.upToFirstOccurrenceOf (" ", false, false);
            if (request == line)
                continue; // a request without text: paragraph, indent
            // The quotes of a font request group its words; they are not part of the text.
            line = line.fromFirstOccurrenceOf (" ", false, false).removeCharacters ("\"");
        }
        words.add (line.replace ("\\-", "-")
                       .replace ("\\(dq", "\"")
                       .replace ("\\(->", "->")
                       .replace ("\\fB", "")
                       .replace ("\\fI", "")
                       .replace ("\\fR", ""));
    }
    return words.joinIntoString (" ");
}

TEST_F (RenderProgram, TheManualPageSaysWhatHelpSaysOfOptionsExamplesExitStatusAndParameters)
{
    const auto help = runRenderer ({ "--help" }, Capture::output).text;
    const auto page = juce::File (BORSTENSPIEL_RENDER_MANUAL);
    ASSERT_TRUE (page.existsAsFile());
    const auto source = juce::StringArray::fromLines (page.loadFileAsString());
    const auto manual = Text::oneLine (manualText (page));
    auto says = [&] (const juce::String& text) { return manual.contains (Text::oneLine (text)); };

    // The indented lines under the first line of the help that starts with the heading.
    const auto helpLines = juce::StringArray::fromLines (help);
    auto helpSection = [&] (const juce::String& heading)
    {
        juce::StringArray section;
        int i = 0;
        while (i < helpLines.size() && ! helpLines[i].startsWith (heading))
            ++i;
        for (++i; i < helpLines.size() && helpLines[i].startsWith (" "); ++i)
            section.add (helpLines[i]);
        return section;
    };
    // The manual page's source lines of one section.
    auto manualSection = [&] (const juce::String& heading)
    {
        juce::StringArray section;
        for (int i = source.indexOf (".SH " + heading) + 1;
             i > 0 && i < source.size() && ! source[i].startsWith (".SH"); ++i)
            section.add (source[i]);
        return section;
    };
    auto cellsOf = [&] (const juce::String& line)
    {
        std::vector<juce::String> cells;
        for (const auto& cell : juce::StringArray::fromTokens (line.trim().replace ("  ", "\t"), "\t", ""))
            if (cell.trim().isNotEmpty())
                cells.push_back (cell.trim());
        return cells;
    };

    // Each option with its argument and what it does; the manual page names no option that --help lacks.
    juce::StringArray helpOptions;
    for (const auto& line : helpSection ("Options:"))
        if (line.startsWith ("  --"))
        {
            const auto cells = cellsOf (line);
            ASSERT_EQ (cells.size(), 2u) << line;
            helpOptions.add (cells[0].upToFirstOccurrenceOf (" ", false, false));
            EXPECT_TRUE (says (cells[0])) << cells[0];
            EXPECT_TRUE (says (cells[1])) << cells[1];
        }
    EXPECT_EQ (helpOptions.size(), 11);
    int manualOptions = 0;
    const auto optionItems = manualSection ("OPTIONS");
    for (int i = 1; i < optionItems.size(); ++i)
        if (optionItems[i - 1] == ".TP")
        {
            const auto option =
                optionItems[i].fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (helpOptions.contains (option.replace ("\\-", "-"))) << option;
            ++manualOptions;
        }
    EXPECT_EQ (manualOptions, helpOptions.size());

    const auto examples = helpSection ("Examples:");
    EXPECT_EQ (examples.size(), 5);
    for (const auto& example : examples)
        EXPECT_TRUE (says (example)) << example;

    // The exit codes --help names are the manual page's items under EXIT STATUS, no more and no fewer.
    juce::StringArray helpCodes, manualCodes;
    for (const auto& word : juce::StringArray::fromTokens (
             help.fromFirstOccurrenceOf ("Exit status:", false, false).upToFirstOccurrenceOf ("\n\n", false, false),
             " ;", ""))
        if (word.containsOnly ("0123456789") && word.isNotEmpty())
            helpCodes.add (word);
    const auto exitItems = manualSection ("EXIT STATUS");
    for (int i = 1; i < exitItems.size(); ++i)
        if (exitItems[i - 1] == ".TP" && exitItems[i].startsWith (".B "))
            manualCodes.add (exitItems[i].fromFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ (helpCodes, juce::StringArray ({ "0", "1" }));
    EXPECT_EQ (manualCodes, helpCodes);

    // Each parameter row: ID, name, range in its own units (and how it shows), default.
    int parameters = 0;
    for (const auto& row : helpSection ("Parameters for --set"))
    {
        auto cells = cellsOf (row);
        ASSERT_TRUE (cells.size() == 4 || cells.size() == 5) << row;
        ASSERT_TRUE (cells.back().startsWith ("default ")) << row;
        const auto range = cells.size() == 5 ? cells[2] + " " + cells[3] : cells[2];
        EXPECT_TRUE (says (cells[0] + " " + cells[1] + ": " + range + "; " + cells.back())) << row;
        ++parameters;
    }
    EXPECT_EQ (parameters, 13);
}

TEST_F (RenderProgram, BadInputFailsWithOneMessageAndLeavesNoFileBehind)
{
    juce::MemoryBlock garbage;
    juce::Random random (42);
    for (int i = 0; i < 512; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        garbage.append (&byte, 1);
    }
    ASSERT_TRUE (folder.getChildFile ("garbage.mid").replaceWithData (garbage.getData(), garbage.getSize()));

    writeFile ("bad.scl", "! bad.scl\nBroken\n2\n150.0\nabc\n");
    writeFile ("bad.bspreset", "Borstenspiel preset, format 1\nname: Kaputt\nage: 5\n");
    writeFile ("short.kbm", "! short.kbm\n12\n0\n127\n60\n");

    // One track in a file of the given time division (big-endian, as the file has it).
    const auto midiFile = [] (const std::string& division, const std::string& track)
    {
        const char length[] = { 0, 0, 0, (char) track.size() };
        return std::string ("MThd\0\0\0\x06\0\0\0\x01", 12) + division + "MTrk" + std::string (length, 4) + track;
    };
    const std::string middleC ("\0\x90\x3c\x40\x60\x80\x3c\x40\0\xff\x2f\0", 12);
    // Found by fuzzing: a note-on whose note is the next message's status byte, note 177 at velocity 74.
    writeFile ("note-beyond-127.mid",
               midiFile (std::string ("\0\x60", 2), std::string ("\0\x90\xb1\x4a", 4) + middleC));
    writeFile ("no-ticks.mid", midiFile (std::string ("\0\0", 2), middleC));
    writeFile ("no-subframes.mid", midiFile (std::string ("\xe7\0", 2), middleC));

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* says = ""; // what the message must name: the file and the line, or the option
    };
    const Case cases[] = {
        { "a missing MIDI file", inFolder ({ "$dir/missing.mid", "$dir/out.wav" }) },
        { "a corrupt MIDI file", inFolder ({ "$dir/garbage.mid", "$dir/out.wav" }) },
        { "a MIDI file with a note beyond 127", inFolder ({ "$dir/note-beyond-127.mid", "$dir/out.wav" }),
          "note-beyond-127.mid is not a standard MIDI file" },
        { "a MIDI file of no ticks per quarter note", inFolder ({ "$dir/no-ticks.mid", "$dir/out.wav" }),
          "no-ticks.mid is not a standard MIDI file" },
        { "a MIDI file of frames without subframes", inFolder ({ "$dir/no-subframes.mid", "$dir/out.wav" }),
          "no-subframes.mid is not a standard MIDI file" },
        { "an unknown parameter", inFolder ({ "--set", "snort=1", "$dir/song.mid", "$dir/out.wav" }) },
        { "a value out of range", inFolder ({ "--set", "gain=7", "$dir/song.mid", "$dir/out.wav" }) },
        { "a value that is no number", inFolder ({ "--set", "tune=loud", "$dir/song.mid", "$dir/out.wav" }) },
        { "a choice that does not exist", inFolder ({ "--set", "call=Muh", "$dir/song.mid", "$dir/out.wav" }) },
        { "an unknown option", inFolder ({ "--faster", "$dir/song.mid", "$dir/out.wav" }) },
        { "an output folder that does not exist", inFolder ({ "$dir/song.mid", "$dir/missing/out.wav" }) },
        { "no output name", inFolder ({ "$dir/song.mid" }) },
        { "a rate below the lowest", inFolder ({ "--rate", "8000", "$dir/song.mid", "$dir/out.wav" }) },
        { "a block of no samples", inFolder ({ "--block", "0", "$dir/song.mid", "$dir/out.wav" }) },
        { "a missing state file", inFolder ({ "--state", "$dir/missing.state", "$dir/song.mid", "$dir/out.wav" }) },
        { "a damaged state file", inFolder ({ "--state", "$dir/garbage.mid", "$dir/song.mid", "$dir/out.wav" }) },
        { "a scale with a pitch that is no number",
          inFolder ({ "--tuning", "$dir/bad.scl", "$dir/song.mid", "$dir/out.wav" }), "bad.scl, line 5: " },
        { "a keyboard map that ends early",
          inFolder ({ "--keyboard-map", "$dir/short.kbm", "$dir/song.mid", "$dir/out.wav" }), "short.kbm, line 5: " },
        { "a missing scale file", inFolder ({ "--tuning", "$dir/missing.scl", "$dir/song.mid", "$dir/out.wav" }),
          "missing.scl: " },
        { "a preset file with a value out of range",
          inFolder ({ "--preset", "$dir/bad.bspreset", "$dir/song.mid", "$dir/out.wav" }),
          "bad.bspreset, line 3: age 5" },
        { "a preset nobody has", inFolder ({ "--preset", "Rosa Wolke", "$dir/song.mid", "$dir/out.wav" }),
          "Rosa Wolke" },
        { "a second preset",
          inFolder ({ "--preset", "Alter Eber", "--preset", "Spanferkel", "$dir/song.mid", "$dir/out.wav" }),
          "--preset" },
        { "a preset to save under a name no file can carry", inFolder ({ "--save-preset", "$dir/Sau?.bspreset" }),
          "„?“ is not allowed" },
        { "a preset to save without its extension", inFolder ({ "--save-preset", "$dir/Sau.txt" }), ".bspreset" },
        { "a second scale",
          inFolder ({ "--tuning", "$dir/bad.scl", "--tuning", "$dir/bad.scl", "$dir/song.mid", "$dir/out.wav" }),
          "--tuning" },
    };

    // Nothing appears where there was no output, and an earlier output stays as it was.
    const juce::String earlierRender = "an earlier render";
    for (const bool outputExists : { false, true })
    {
        SCOPED_TRACE (outputExists ? "over an earlier output" : "without an earlier output");
        if (outputExists)
        {
            ASSERT_TRUE (output.replaceWithText (earlierRender));
        }
        const auto filesBefore = namesInFolder();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto outcome = runRenderer (c.arguments);
            EXPECT_GT (outcome.exitCode, 0);
            const auto message = outcome.text.trimEnd();
            EXPECT_TRUE (message.startsWith ("borstenspiel-render: ") && ! message.containsChar ('\n')) << message;
            EXPECT_TRUE (message.contains (c.says)) << message;
            EXPECT_EQ (namesInFolder(), filesBefore);
            if (outputExists)
            {
                EXPECT_EQ (output.loadFileAsString(), earlierRender);
            }
        }
    }
}

// A user's presets folder of the test's own, as the renderer finds it.
struct PresetHome
{
    explicit PresetHome (const juce::File& home) { setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1); }
    ~PresetHome() { unsetenv ("XDG_DATA_HOME"); }
};

TEST_F (RenderProgram, PresetsAreListedLoadedAfterTheStateAndSavedAsTheyWouldRender)
{
    const PresetHome home (folder.getChildFile ("data"));
    auto mine = Preset::defaults ("Meine Sau");
    ASSERT_FALSE (UserPresets (UserPresets::defaultFolder()).save (mine, false).has_value());
    EXPECT_TRUE (UserPresets::defaultFolder().isAChildOf (folder));

    // The factory's names in their order, then the user's.
    const auto listed = runRenderer ({ "--list-presets" }, Capture::output);
    ASSERT_EQ (listed.exitCode, 0);
    juce::StringArray expected;
    for (const auto& preset : FactoryPresets::all())
        expected.add (juce::String::fromUTF8 (preset.name.c_str()));
    expected.add ("Meine Sau");
    EXPECT_EQ (juce::StringArray::fromLines (listed.text.trimEnd()), expected);

    // Every factory preset loads by its name, as it is.
    for (const auto& factory : FactoryPresets::all())
    {
        const auto copy = folder.getChildFile ("copy.bspreset");
        const auto outcome = runRenderer (
            { "--preset", juce::String::fromUTF8 (factory.name.c_str()), "--save-preset", copy.getFullPathName() });
        ASSERT_EQ (outcome.exitCode, 0) << factory.name << outcome.text;
        auto copied = readPresetFile (copy);
        ASSERT_TRUE (std::holds_alternative<Preset> (copied)) << factory.name;
        EXPECT_EQ (std::get<Preset> (copied).values, factory.values) << factory.name;
        EXPECT_EQ (std::get<Preset> (copied).tuning.pitches.semitones, factory.tuning.pitches.semitones)
            << factory.name;
    }

    // A factory preset, a knob moved after it, kept as a file of its own: saving alone renders nothing.
    const auto kept = folder.getChildFile ("Eber im Stall.bspreset");
    const auto saved =
        runRenderer ({ "--preset", "Alter Eber", "--set", "stall=0.5", "--save-preset", kept.getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.text;
    EXPECT_FALSE (output.exists());
    auto read = readPresetFile (kept);
    ASSERT_TRUE (std::holds_alternative<Preset> (read));
    const auto& preset = std::get<Preset> (read);
    EXPECT_EQ (preset.name, "Eber im Stall");
    auto expectedValues = FactoryPresets::find ("Alter Eber")->values;
    expectedValues[9] = 0.5f; // stall
    for (size_t i = 0; i < expectedValues.size(); ++i)
        EXPECT_NEAR (preset.values[i], expectedValues[i], 1e-6f) << Parameters::all[i]->id;

    // The file renders what the name and the setting render; a state given first is overridden by the preset.
    const auto state = folder.getChildFile ("pen.state");
    {
        BorstenspielProcessor processor;
        setParameter (processor, "age", -1.0f);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        ASSERT_TRUE (state.replaceWithData (blob.getData(), blob.getSize()));
    }
    const auto byName = folder.getChildFile ("by-name.wav");
    ASSERT_EQ (runRenderer ({ "--rate", "22050", "--preset", "Alter Eber", "--set", "stall=0.5", song.getFullPathName(),
                              byName.getFullPathName() })
                   .exitCode,
               0);
    const auto fromFile = runRenderer ({ "--rate", "22050", "--state", state.getFullPathName(), "--preset",
                                         kept.getFullPathName(), song.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (fromFile.exitCode, 0) << fromFile.text;
    EXPECT_TRUE (fromFile.text.contains ("Preset: Eber im Stall")) << fromFile.text;
    const auto a = readWav (byName), b = readWav (output);
    ASSERT_TRUE (a && b);
    EXPECT_GT (a->peak, 0.01f);
    EXPECT_EQ (a->left, b->left);

    // A user's preset by name, and saving beside a render.
    const auto again = folder.getChildFile ("Nochmal.bspreset");
    const auto both = runRenderer ({ "--rate", "22050", "--preset", "Meine Sau", "--save-preset",
                                     again.getFullPathName(), song.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (both.exitCode, 0) << both.text;
    EXPECT_TRUE (again.existsAsFile());
    EXPECT_TRUE (readWav (output).has_value());
}
