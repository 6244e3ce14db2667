/*
 * Plays keys through a whole processor under different tunings and compares the measured pitch
 * with one computed from the scale. A test sets the tuning, renders a held key, and measures a
 * stretch of the audio after the note has settled; the length rendered and the stretch measured
 * depend on the pig in use and must fit together. Other tests follow a tuning through saving and
 * loading, where a damaged one must change nothing. The last one checks the exchange that hands
 * pitch tables from one thread to another while both are running.
 */
#include "support/Pitch.h"
#include "support/Render.h"
#include "support/Scales.h"
#include "support/SteadyPig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace borstenspiel;

namespace
{
constexpr double rate = 48000.0;

// Rounds to the nearest sample, so a product that lands a hair under a whole number does not lose
// one.
int samplesFor (double seconds)
{
    return (int) std::lround (seconds * rate);
}

using Scales::justMap;
using Scales::nineteenToneEqual;
using Scales::tuningOf;
const std::string& justScale = Scales::just;

using Scales::justHz;
using Scales::nineteenToneHz;

std::vector<float> heldKey (const Tuning& tuning, Source source, int key, double seconds, int wheel = 8192)
{
    BorstenspielProcessor p;
    steady (p, source);
    p.setTuning (tuning);
    Renderer r (p, rate, 256, 1);
    // The wheel comes before the note at the same sample, so the note starts already bent. The
    // default of 8192 is the middle of the 14-bit range and bends nothing.
    r.block (256, { { 0, juce::MidiMessage::pitchWheel (1, wheel) }, { 0, on (key, 1.0f) } });
    r.run ((int) (seconds * rate));
    return r.channel (0);
}

// The pitch a held key settles at: for the synthetic pig over whole cycles of the grunt's vibrato (4.2 Hz)
// once it has faded in; for the recorded pig once the grunt's first replay has passed (in its first half
// second the recording still pulls some low keys by up to 5 cents, in standard tuning as much).
double settledHz (const std::vector<float>& audio, Source source, double nominalHz)
{
    return source == Source::synthetic ? Pitch::meanFrequency (audio, rate, nominalHz, 0.7, 0.7 + 4.0 / 4.2)
                                       : Pitch::meanFrequency (audio, rate, nominalHz, 0.5, 1.4);
}

// Must outlast the stretch settledHz measures. For the synthetic pig that ends at 0.7 + 4 / 4.2 =
// 1.65 s, within 1.75; for the recorded one at 1.4 s, within 1.5. Change the two together.
double secondsFor (Source source)
{
    return source == Source::synthetic ? 1.75 : 1.5;
}

// Carries no state of its own; it lets each TEST_P run once per pig, which GetParam names.
class TunedPlaying : public testing::TestWithParam<Source>
{
};
} // namespace

// Each key lands on its tuned pitch: 19-tone equal temperament one degree per key from middle C, and just
// intonation as its keyboard map lays it out around A = 440 Hz.
TEST_P (TunedPlaying, EveryKeyLandsOnItsTunedPitch)
{
    const auto source = GetParam();
    const struct
    {
        const char* name;
        Tuning tuning;
        // The keys differ between the tunings because the just map leaves out every C sharp: 61
        // can be measured in the first list but would be silent in the second.
        std::vector<int> keys;
        double (*expectedHz) (int key);
    } tunings[] = {
        { "19-tone equal",
          tuningOf (nineteenToneEqual()),
          { 24, 41, 50, 57, 60, 61, 68, 79, 86, 100 },
          nineteenToneHz },
        { "just with its map",
          tuningOf (justScale, justMap),
          { 28, 40, 47, 55, 62, 64, 69, 70, 76, 83, 96, 105 },
          justHz },
    };
    for (const auto& t : tunings)
        for (const int key : t.keys)
        {
            const double expected = t.expectedHz (key);
            const double hz = settledHz (heldKey (t.tuning, source, key, secondsFor (source)), source, expected);
            // A degree of the 19-tone scale is 1200 / 19 = 63.2 cents, so key 61 lies that far
            // above middle C where standard tuning has 100. Against a gap of 37 cents, a limit of
            // 3 clearly tells a tuned key from an untuned one.
            EXPECT_NEAR (Pitch::cents (hz, expected), 0.0, 3.0)
                << t.name << ", key " << key << ", expected " << expected << " Hz";
        }
}

TEST_P (TunedPlaying, TheWheelBendsFromTheTunedPitch)
{
    const auto source = GetParam();
    const auto tuning = tuningOf (justScale, justMap);
    // The bend multiplies the tuned frequency by 2^(2/12), about 1.122, and does not step to
    // another key of the scale. The highest wheel value, 16383, is 8191 / 8192 of the full bend,
    // about 0.02 cents short, which the tolerance absorbs.
    const double expected = justHz (70) * std::pow (2.0, 2.0 / 12.0); // the wheel's full two semitones up
    const double hz = settledHz (heldKey (tuning, source, 70, secondsFor (source), 16383), source, expected);
    EXPECT_NEAR (Pitch::cents (hz, expected), 0.0, 3.0);
}

TEST_P (TunedPlaying, UnmappedKeysStaySilent)
{
    const auto source = GetParam();
    BorstenspielProcessor p;
    steady (p, source);
    setParameter (p, "stall", 0.5f);
    p.setTuning (tuningOf (justScale, justMap));
    Renderer r (p, rate, 256);
    // C sharp is left out in every octave.
    r.block (256, { { 0, on (61, 1.0f) }, { 10, on (73, 1.0f) }, { 20, on (37, 1.0f) } });
    r.run (samplesFor (0.5));
    // Exactly zero, not merely quiet: an unmapped key must add nothing to the output.
    EXPECT_EQ (Audio::peak (r.channel (0)), 0.0f);
    EXPECT_EQ (Audio::peak (r.channel (1)), 0.0f);

    // A mapped key now sounds on the same processor, so the silence before it came from the map
    // and not from a setup that plays nothing.
    r.block (256, { { 0, on (60, 1.0f) } });
    r.run (samplesFor (0.3));
    EXPECT_GT (Audio::peak (r.channel (0)), 0.01f);
}

// The lambda names the runs Synthetic and Recorded; without it googletest would number them.
INSTANTIATE_TEST_SUITE_P (BothSources, TunedPlaying, testing::Values (Source::synthetic, Source::recorded),
                          [] (const auto& test) { return test.param == Source::synthetic ? "Synthetic" : "Recorded"; });

TEST (StandardTuning, EveryKeySoundsAsItAlwaysHas)
{
    // Standard tuning is no tuning: the same bits as a processor never given one.
    const auto play = [] (bool setStandard)
    {
        // Each call builds its own processor, so both renderings start from the same point and can
        // be compared without a tolerance.
        BorstenspielProcessor p;
        if (setStandard)
            p.setTuning (Tuning {});
        Renderer r (p, rate, 512);
        r.block (512, { { 0, on (30, 0.8f) }, { 100, on (64, 1.0f) }, { 300, on (101, 0.6f) } });
        r.run (samplesFor (0.6), 512);
        return r.rendered;
    };
    EXPECT_EQ (play (true), play (false));
}

TEST (TunedPlayingState, ATuningTravelsWithTheStateByteForByte)
{
    BorstenspielProcessor first;
    first.setTuning (tuningOf (justScale, justMap));
    juce::MemoryBlock saved;
    first.getStateInformation (saved);

    BorstenspielProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    second.getStateInformation (savedAgain);

    EXPECT_EQ (saved, savedAgain);
    // Equal blobs alone would not do: had saving dropped the tuning, both would lack it and still
    // match. The texts show that it arrived.
    EXPECT_EQ (second.tuning().scaleText, justScale);
    EXPECT_EQ (second.tuning().mapText, justMap);
    EXPECT_FALSE (second.tuning().standard);
}

TEST (TunedPlayingState, AStateWithoutATuningPlaysInStandardTuning)
{
    BorstenspielProcessor standard;
    juce::MemoryBlock olderState;
    standard.getStateInformation (olderState);
    EXPECT_EQ (olderState.toString().indexOf ("TUNING"), -1) << "standard tuning adds nothing to the state";

    BorstenspielProcessor tuned;
    tuned.setTuning (tuningOf (nineteenToneEqual()));
    // Loading has to take away the 19-tone tuning already set, not just leave the tuning alone
    // when the state has none. The second save then matches the older state byte for byte.
    tuned.setStateInformation (olderState.getData(), (int) olderState.getSize());
    EXPECT_TRUE (tuned.tuning().standard);
    juce::MemoryBlock after;
    tuned.getStateInformation (after);
    EXPECT_EQ (after, olderState);
}

TEST (TunedPlayingState, AStateWithADamagedTuningChangesNothing)
{
    BorstenspielProcessor source;
    // A gain away from its default makes a half-applied state visible: if the parameters were
    // loaded before the tuning was refused, the target's next save would differ.
    setParameter (source, "gain", -9.0f);
    source.setTuning (tuningOf (justScale, justMap));
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    const auto tuningIn = [] (juce::XmlElement& state) { return state.getChildByName ("TUNING"); };
    const struct
    {
        const char* what;
        // Each change acts on the parsed XML, which is then wrapped anew, so the header and the
        // rest of the state stay valid and only the tuning is wrong. The added second element is a
        // copy that its new parent owns.
        std::function<void (juce::XmlElement&)> damage;
    } cases[] = {
        { "a pitch that is no number",
          [&] (juce::XmlElement& state) { tuningIn (state)->setAttribute ("scale", "x\n2\n3/2\nabc\n"); } },
        { "a keyboard map cut short",
          [&] (juce::XmlElement& state) { tuningIn (state)->setAttribute ("map", "12\n0\n127\n60\n"); } },
        { "a second tuning",
          [&] (juce::XmlElement& state) { state.addChildElement (new juce::XmlElement (*tuningIn (state))); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A deep copy for every case, so one case's damage does not reach the next.
        juce::XmlElement damaged (*xml);
        ASSERT_NE (tuningIn (damaged), nullptr);
        c.damage (damaged);
        juce::MemoryBlock damagedState;
        juce::AudioProcessor::copyXmlToBinary (damaged, damagedState);

        BorstenspielProcessor target;
        const auto nineteen = tuningOf (nineteenToneEqual());
        // The target gets a different tuning from the saved one, so both a replaced tuning and one
        // reset to standard would show.
        target.setTuning (nineteen);
        juce::MemoryBlock before;
        target.getStateInformation (before);
        target.setStateInformation (damagedState.getData(), (int) damagedState.getSize());
        juce::MemoryBlock after;
        target.getStateInformation (after);
        EXPECT_EQ (after, before);
        EXPECT_EQ (target.tuning().scaleText, nineteen.scaleText);
    }
}

TEST (TunedPlaying, ExtremeScalesStayFiniteAndBounded)
{
    // Keys far beyond hearing either way: the voices hold them within reach of their filters and delay lines.
    for (const char* scale : { "steep\n1\n9000.0\n", "flat\n1\n-9000.0\n", "tiny\n1\n0.001\n" })
        for (const auto source : { Source::synthetic, Source::recorded })
        {
            SCOPED_TRACE (scale);
            BorstenspielProcessor p;
            setParameter (p, "source", source == Source::recorded ? 1.0f : 0.0f);
            p.setTuning (tuningOf (scale));
            Renderer r (p, rate, 512);
            // Key 60 is where the scale starts and would stay put, so its neighbours and both ends
            // are played. At 9000 cents a degree, key 127 lies 67 x 7.5 = 502.5 octaves up, a
            // factor far beyond what a float can hold.
            r.block (512, { { 0, on (0, 1.0f) }, { 1, on (59, 1.0f) }, { 2, on (61, 1.0f) }, { 3, on (127, 1.0f) } });
            r.run (samplesFor (0.5), 512);
            EXPECT_TRUE (std::isfinite (Audio::peak (r.channel (0))));
            EXPECT_LE (Audio::peak (r.channel (0)), 1.0f);
            // Staying within bounds by falling silent is not enough; something must still be
            // heard.
            EXPECT_GT (Audio::peak (r.channel (0)), 0.0f);
        }
}

TEST (TunedPlaying, ANewTuningReachesTheAudioThreadWhole)
{
    // One thread publishes tables whose keys all hold the same number, counting up; the other reads as the audio
    // thread does. A table read half old, half new, or an older one after a newer, would show.
    NewestValue<KeyPitches> exchange { KeyPitches {} };
    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            for (int i = 1; i <= 20000; ++i)
            {
                KeyPitches pitches;
                // Whole numbers up to 20000 are exact in a float, so the reader can compare them
                // with ==.
                pitches.semitones.fill ((float) i);
                exchange.publish (pitches);
            }
            done = true;
        });

    float last = 0.0f;
    bool whole = true, inOrder = true;
    while (! done.load())
    {
        // The table is read to its end through this reference while the writer goes on publishing,
        // so the entries must not change until the next call.
        const auto& pitches = exchange.newest();
        const float first = pitches.semitones[0];
        for (const float s : pitches.semitones)
            whole = whole && s == first;
        // The reader may miss tables or see one twice, so the numbers need not rise by one; they
        // just must not fall.
        inOrder = inOrder && first >= last;
        last = first;
    }
    // Joining comes before the last check, so all 20000 tables have been published and the newest
    // must be the final one. A thread still joinable when destroyed would also end the program.
    writer.join();
    EXPECT_TRUE (whole);
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (exchange.newest().semitones[127], 20000.0f);
}
