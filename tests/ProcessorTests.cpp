/*
 * Runs whole processors block by block and checks what comes out: level, gain ramps, room, MIDI
 * handling and memory use while rendering. A Renderer feeds timed events to a processor and
 * collects each output channel, so a test can note a position and later examine the samples from
 * there on. A ProcessorInspector reads inner state and can swap the pigs for steady tones where a
 * level has to be measured. Settings are taken up when a block is rendered, so the tests change a
 * parameter, render, and only then look. The random sessions use fixed seeds, so a failing run can
 * be repeated.
 */
#include "support/AllocationCounter.h"
#include "support/Audio.h"
#include "support/ProcessorInspector.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <random>

using namespace borstenspiel;

TEST (Processor, PublishesAnInstrumentWithOneStereoOutput)
{
    BorstenspielProcessor p;
    EXPECT_EQ (p.getName(), "Borstenspiel");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // The factory's sounds are its programs (ProgramTests), the first of them current.
    EXPECT_EQ (p.getNumPrograms(), 21);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Hofkapelle");

    // An instrument takes no audio in: no input bus, and a single output bus that starts as
    // stereo.
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // One and two channels are accepted, wider layouts refused. The layouts name no input,
    // matching the bus count above.
    for (const auto& [set, supported] :
         { std::pair { juce::AudioChannelSet::mono(), true }, std::pair { juce::AudioChannelSet::stereo(), true },
           std::pair { juce::AudioChannelSet::create5point1(), false },
           std::pair { juce::AudioChannelSet::quadraphonic(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), supported) << set.getDescription();
    }
}

TEST (Processor, OutputStaysFiniteAndWithinFullScaleHoweverLoud)
{
    BorstenspielProcessor p;
    ProcessorInspector { p }.useToneVoices();
    setParameter (p, "gain", 6.0f);
    setParameter (p, "stall", 1.0f);
    Renderer r (p, 48000.0, 512);

    // Thirty-two notes, each 16 samples after the last, pile up at 6 dB of gain, which about
    // doubles the level, with the room fully open.
    for (int note = 30; note < 62; ++note)
        r.block (16, { { 0, on (note) } });
    r.run (48000, 512);

    EXPECT_TRUE (Audio::allFinite (r.buffer));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LE (Audio::peak (r.channel (c)), 1.0f);
        // Under the tanh clip a peak of 0.9 means about 1.47 before it, so the bound of 1 really
        // was tested.
        EXPECT_GT (Audio::peak (r.channel (c)), 0.9f); // really that loud: the soft clip is at work
    }
}

namespace
{
// The output gain an instance applies, recovered from the soft clip: out = tanh (gain * x).
std::vector<double> gainRatio (const std::vector<float>& measured, const std::vector<float>& reference)
{
    // NaN marks the samples that cannot be used; the callers skip them.
    std::vector<double> ratio (measured.size(), std::nan (""));
    // Undoing the tanh on both sides leaves the plain ratio of the gains. With x = 0.2 and half
    // the gain, the outputs are 0.0997 and 0.1974: dividing them gives 0.505, dividing their atanh
    // gives 0.5. Near the zero crossings both values are tiny and rounding would swamp the ratio,
    // so samples up to 0.02 are left out.
    for (size_t i = 0; i < measured.size(); ++i)
        if (std::abs (reference[i]) > 0.02f)
            ratio[i] = std::atanh ((double) measured[i]) / std::atanh ((double) reference[i]);
    return ratio;
}

// Two identical instances playing the same quiet tone; the test changes the gain of one of them.
struct GainPair
{
    // The processors must be declared before the renderers, which are initialised from them and
    // must be destroyed first.
    BorstenspielProcessor reference, changed;
    Renderer refRender { prepare (reference), 48000.0, 480 };
    Renderer changedRender { prepare (changed), 48000.0, 480 };

    // Runs inside the renderers' initialisers, so the tone voices and the dry room are in place
    // before rendering is set up. With stall at 0 the room adds nothing to the tone, and the
    // recovered ratio depends on the gain alone.
    static BorstenspielProcessor& prepare (BorstenspielProcessor& p)
    {
        ProcessorInspector { p }.useToneVoices();
        setParameter (p, "stall", 0.0f);
        return p;
    }

    // Both instances get the same events and lengths, so sample i of one belongs to sample i of
    // the other.
    void block (int n, const MidiEvents& events = {})
    {
        refRender.block (n, events);
        changedRender.block (n, events);
    }
};

// Checks the recovered gain over [from, until) against a straight ramp of the given length.
void expectRamp (const std::vector<double>& ratio, size_t from, size_t until, double startGain, double endGain,
                 size_t length)
{
    // Counts the usable samples, since a range full of NaN would otherwise pass without one
    // comparison.
    int checked = 0;
    for (size_t i = from; i < until; ++i)
    {
        if (std::isnan (ratio[i]))
            continue;
        // The first sample already takes a step, hence the + 1: with a length of 960, sample 0 is
        // at 1/960 and sample 479 at exactly one half. After the ramp the progress is held at 1,
        // so the range may run on past its end.
        const double progress = std::min (1.0, (double) (i - from + 1) / (double) length);
        ASSERT_NEAR (ratio[i], startGain + (endGain - startGain) * progress, 2.0e-4) << "sample " << i - from;
        ++checked;
    }
    // A sine is above the threshold most of the time, so at least half of the range must have been
    // compared.
    EXPECT_GT (checked, (int) (until - from) / 2);
}
} // namespace

TEST (Processor, GainRampsLinearlyOverTwentyMillisecondsAndRestartsFromWhereItIs)
{
    GainPair pair;
    // A soft note, so the clip stays in the nearly straight part of its curve and atanh can undo
    // it precisely.
    pair.block (480, { { 0, on (69, 0.3f) } });
    pair.block (4800);

    setParameter (pair.changed, "gain", -24.0f);
    // The length rendered so far is the position where the next block, the first with the new
    // gain, will begin.
    const size_t rampStart = pair.changedRender.channel (0).size();
    pair.block (480);

    // Half way down, turn it back up: the new ramp starts from the current value.
    setParameter (pair.changed, "gain", 0.0f);
    // The 480 samples rendered since the change were half of the 960 that make up 20 ms at 48 kHz.
    pair.block (480);
    pair.block (1440);

    const auto ratio = gainRatio (pair.changedRender.channel (0), pair.refRender.channel (0));
    const double quiet = juce::Decibels::decibelsToGain (-24.0);
    EXPECT_NEAR (quiet, 0.0631, 1.0e-4);

    // Until the change the two instances must agree, or the ratios after it would say nothing
    // about the ramp.
    for (size_t i = 0; i < rampStart; ++i)
    {
        if (! std::isnan (ratio[i]))
        {
            ASSERT_NEAR (ratio[i], 1.0, 1.0e-5);
        }
    }

    expectRamp (ratio, rampStart, rampStart + 480, 1.0, quiet, 960);

    // 1 + (0.0631 - 1) * 0.5 is about 0.53, the gain the first ramp had reached when it was cut
    // short.
    const double halfWay = 1.0 + (quiet - 1.0) * 0.5;
    // The second ramp again takes the full 960 samples, though it has only half the way to go. The
    // 960 samples after it must stay at 1.
    expectRamp (ratio, rampStart + 480, ratio.size(), halfWay, 1.0, 960);
}

TEST (Processor, GainSnapsToItsSettingWhenPrepared)
{
    GainPair pair;
    setParameter (pair.changed, "gain", -24.0f);
    // The renderer was built before the gain was changed, so the processor is prepared again to
    // start from the new setting.
    pair.changed.prepareToPlay (48000.0, 480);
    pair.block (480, { { 0, on (69, 0.3f) } });
    pair.block (2400);

    // The reference instance's room fades its dry level in over its first 10 ms; compare after that.
    const auto ratio = gainRatio (pair.changedRender.channel (0), pair.refRender.channel (0));
    int checked = 0;
    // 960 samples are 20 ms, well past the end of the 10 ms fade.
    for (size_t i = 960; i < ratio.size(); ++i)
    {
        if (! std::isnan (ratio[i]))
        {
            ASSERT_NEAR (ratio[i], juce::Decibels::decibelsToGain (-24.0), 2.0e-5) << i;
            ++checked;
        }
    }
    // Of the 1920 samples left, more than half must have been loud enough to compare.
    EXPECT_GT (checked, 1000);
}

TEST (Processor, StallSetsTheRoom)
{
    // The wet level is 0.7 * stall and the dry level 1 - 0.35 * stall: for 0.18 that gives 0.126
    // and 0.937.
    const struct
    {
        float stall, wet, dry;
    } cases[] = { { 0.18f, 0.126f, 0.937f }, { 0.0f, 0.0f, 1.0f }, { 1.0f, 0.7f, 0.65f } };

    BorstenspielProcessor p;
    Renderer r (p, 44100.0, 64);
    for (const auto& c : cases)
    {
        setParameter (p, "stall", c.stall);
        // The parameter reaches the reverb when a block is processed, so one has to run before the
        // room is read.
        r.block (64);
        const auto room = ProcessorInspector { p }.reverb().getParameters();
        EXPECT_NEAR (room.wetLevel, c.wet, 1.0e-6) << c.stall;
        EXPECT_NEAR (room.dryLevel, c.dry, 1.0e-6) << c.stall;
        // The remaining settings are the same in each case: stall moves only the two levels.
        EXPECT_FLOAT_EQ (room.roomSize, 0.42f);
        EXPECT_FLOAT_EQ (room.damping, 0.62f);
        EXPECT_FLOAT_EQ (room.width, 0.85f);
        EXPECT_FLOAT_EQ (room.freezeMode, 0.0f);
    }
}

TEST (Processor, TheRoomRingsOnAfterTheLastVoiceEnds)
{
    // The dry case is the control: it shows that the tail in the other case comes from the room
    // and not from a voice.
    for (const float stall : { 0.0f, 0.6f })
    {
        BorstenspielProcessor p;
        ProcessorInspector inspector { p };
        inspector.useToneVoices();
        setParameter (p, "stall", stall);
        setParameter (p, "release", 0.01f);
        Renderer r (p, 48000.0, 256);
        r.block (256, { { 0, on (60) } });
        r.run (9600);
        r.block (256, { { 0, off (60) } });
        r.run (4800); // 100 ms: the 10 ms release is long over
        // Must hold before the tail is measured, or a voice still sounding would be taken for the
        // room.
        ASSERT_EQ (inspector.countActiveVoices(), 0);

        const size_t silentFrom = r.channel (0).size();
        r.run (4800);
        // Measured from a position noted after the voices had ended. Without the room the output
        // must be exactly zero, not just quiet.
        const double tail = Audio::rms (r.channel (0), silentFrom, silentFrom + 4800);
        if (stall == 0.0f)
            EXPECT_EQ (tail, 0.0);
        else
            EXPECT_GT (tail, 1.0e-3);
    }
}

TEST (Processor, ModWheelIsReadOnAnyChannelAndKept)
{
    BorstenspielProcessor p;
    ProcessorInspector inspector { p };
    Renderer r (p, 48000.0, 128);

    // The full value 127 is scaled to 1, and it is heard although it comes on channel 5.
    r.block (128, { { 10, modWheel (127, 5) } });
    EXPECT_FLOAT_EQ (inspector.settings().modWheel, 1.0f);

    r.run (1024);
    // Preparing again, even at another rate, must not reset the wheel: the host does not send its
    // position again.
    p.prepareToPlay (96000.0, 128);
    r.block (128);
    EXPECT_FLOAT_EQ (inspector.settings().modWheel, 1.0f);

    // Two wheel moves in one block on different channels: the later one, at sample 100, decides.
    r.block (128, { { 5, modWheel (64, 16) }, { 100, modWheel (0, 2) } });
    EXPECT_FLOAT_EQ (inspector.settings().modWheel, 0.0f);

    // Other controllers leave it alone.
    r.block (128, { { 0, juce::MidiMessage::controllerEvent (1, 7, 100) } });
    EXPECT_FLOAT_EQ (inspector.settings().modWheel, 0.0f);
}

TEST (Processor, MonoOutputWorksOnChannelZero)
{
    BorstenspielProcessor p;
    ProcessorInspector { p }.useToneVoices();
    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is set before the renderer is made, so the processor is prepared for a single
    // channel.
    ASSERT_TRUE (p.setBusesLayout (mono));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);

    Renderer r (p, 44100.0, 512, 1);
    r.block (512, { { 0, on (60) } });
    r.run (22050);
    EXPECT_TRUE (Audio::allFinite (r.buffer));
    // Starts after 100 ms, so the beginning of the note does not lower the average.
    EXPECT_GT (Audio::rms (r.channel (0), 4410, 22050), 0.05);
    EXPECT_LE (Audio::peak (r.channel (0)), 1.0f);
}

TEST (Processor, AKeyPressedOnScreenSoundsInTheNextBlock)
{
    BorstenspielProcessor p;
    ProcessorInspector inspector { p };
    inspector.useToneVoices();
    Renderer r (p, 48000.0, 256);
    // A block before any key, to show that the output is exactly silent until then.
    r.block (256);
    EXPECT_EQ (Audio::peak (r.channel (0)), 0.0f);

    // Goes in through the keyboard state, as the on-screen keys do, and not through the block's
    // MIDI.
    p.keyboardState.noteOn (1, 64, 0.8f);
    r.block (256);
    EXPECT_EQ (inspector.countVoicesPlaying (64), 1);
    // Looks from sample 256 on, the start of the block after the key press.
    EXPECT_GT (Audio::peak (r.channel (0), 256), 0.0f);
    EXPECT_TRUE (r.midi.isEmpty()); // the instrument emits no MIDI

    p.keyboardState.noteOff (1, 64, 0.0f);
    r.run (48000);
    EXPECT_EQ (inspector.countVoicesPlaying (64), 0);
}

TEST (Processor, PreparingReleasesHeldKeysAndStopsNotesOnlyWhenTheRateChanges)
{
    BorstenspielProcessor p;
    ProcessorInspector inspector { p };
    Renderer r (p, 48000.0, 256);
    // One note from the screen and one from the host's MIDI, so both ways in are sounding before
    // the processor is prepared again.
    p.keyboardState.noteOn (1, 60, 1.0f);
    r.block (256, { { 0, on (72) } });
    ASSERT_EQ (inspector.countActiveVoices(), 2);

    // At the same rate the screen's key is let go in the keyboard state, while both voices are
    // still active right after the call.
    p.prepareToPlay (48000.0, 256);
    EXPECT_FALSE (p.keyboardState.isNoteOn (1, 60));
    EXPECT_EQ (inspector.countActiveVoices(), 2);

    // With a new rate the voices must be gone at once, without a block being rendered.
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (inspector.countActiveVoices(), 0);
}

namespace
{
// Which voices a processor plays with: its own two models, or the steady test tone.
enum class Voices
{
    synthetic,
    recorded,
    natural,         // the synthetic pig's natural calls
    naturalRecorded, // whole takes, a new one every note
    tones
};

std::string voiceName (Voices v)
{
    return v == Voices::synthetic         ? "synthetic pigs"
           : v == Voices::recorded        ? "recorded pigs"
           : v == Voices::natural         ? "natural calls"
           : v == Voices::naturalRecorded ? "natural recorded calls"
                                          : "tone voices";
}

// A busy host session: notes (more than there are voices), bends, controllers, the sustain pedal and expression
// (MPE zones, bend ranges, pressure, timbre) in blocks of changing sizes.
MidiEvents randomEvents (std::mt19937& rng, int blockSize)
{
    MidiEvents events;
    // Up to five draws for a block, or none; a single draw may add several messages, such as those
    // that set up an MPE zone.
    const int count = (int) (rng() % 6);
    for (int e = 0; e < count; ++e)
    {
        const int at = (int) (rng() % (unsigned) blockSize);
        const int channel = 1 + (int) (rng() % 16);
        // Out of 14 equal chances, three start a note and one ends one, so notes pile up. The
        // velocity may come out as 0, which MIDI reads as a note-off.
        switch (rng() % 14)
        {
            case 0:
            case 1:
            case 2:
                events.push_back ({ at, on ((int) (rng() % 128), (float) (rng() % 128) / 127.0f, channel) });
                break;
            case 3:
                events.push_back ({ at, off ((int) (rng() % 128), channel) });
                break;
            case 4:
                events.push_back ({ at, juce::MidiMessage::pitchWheel (channel, (int) (rng() % 16384)) });
                break;
            case 5:
                events.push_back ({ at, modWheel ((int) (rng() % 128), channel) });
                break;
            case 6:
                // Pedal fully up or fully down, on a random channel, so notes may be held long
                // after their note-off.
                events.push_back ({ at, juce::MidiMessage::controllerEvent (channel, 64, (rng() % 2) * 127) });
                break;
            case 7:
                events.push_back ({ at, juce::MidiMessage::allNotesOff (channel) });
                break;
            // Expression, sane and not: MPE zones of any size, bend ranges up to beyond what is allowed, data
            // entry without its parameter, pressure on any key and channel, timbre, reset.
            case 8:
                // The zone is set from its master channel, 1 or 16, with 0 to 16 member channels;
                // a real zone has at most 15.
                for (const auto& m : mpeZone (rng() % 2 == 0 ? 1 : 16, (int) (rng() % 17)))
                    events.push_back ({ at, m });
                break;
            case 9:
                for (const auto& m : bendRange (channel, (int) (rng() % 128), (int) (rng() % 128)))
                    events.push_back ({ at, m });
                break;
            case 10:
                // Controller 6 or 38, the coarse and fine halves of data entry, sent without first
                // selecting a parameter.
                events.push_back ({ at, controller (6 + 32 * (int) (rng() % 2), (int) (rng() % 128), channel) });
                break;
            case 11:
                events.push_back ({ at, juce::MidiMessage::channelPressureChange (channel, (int) (rng() % 128)) });
                break;
            case 12:
                events.push_back (
                    { at, juce::MidiMessage::aftertouchChange (channel, (int) (rng() % 128), (int) (rng() % 128)) });
                break;
            default:
                // One time in four controller 121, which resets the controllers, otherwise 74, the
                // timbre.
                events.push_back ({ at, controller (rng() % 4 == 0 ? 121 : 74, (int) (rng() % 128), channel) });
                break;
        }
    }
    return events;
}

// A quarter of the blocks are tiny (1 to 8 samples), a quarter anything up to 8192, and half
// between 32 and 1055. The tests prepare for 8192, so no draw exceeds what the processor was told
// to expect.
int randomBlockSize (std::mt19937& rng)
{
    switch (rng() % 4)
    {
        case 0:
            return 1 + (int) (rng() % 8);
        case 1:
            return 1 + (int) (rng() % 8192);
        default:
            return 32 + (int) (rng() % 1024);
    }
}
} // namespace

TEST (Processor, EverySampleRateAndBlockSizeGivesFiniteBoundedAudio)
{
    for (const auto voices :
         { Voices::synthetic, Voices::recorded, Voices::natural, Voices::naturalRecorded, Voices::tones })
        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            // Names the combination in a failure message, as the same assertions run for 25 of
            // them.
            SCOPED_TRACE (voiceName (voices) + " at " + std::to_string ((int) rate));
            BorstenspielProcessor p;
            const bool tones = voices == Voices::tones;
            if (tones)
                ProcessorInspector { p }.useToneVoices();
            // The natural recorded calls need this setting and the next one; the two conditions
            // overlap on purpose.
            if (voices == Voices::recorded || voices == Voices::naturalRecorded)
                setParameter (p, "source", 1.0f);
            if (voices == Voices::natural || voices == Voices::naturalRecorded)
            {
                setParameter (p, "style", 1.0f);
                setParameter (p, "vary", 1.0f);
            }
            setParameter (p, "breath", 0.6f);
            // The highest gain pushes the output against its bound.
            setParameter (p, "gain", 6.0f);
            Renderer r (p, rate, 8192);
            // Seeded by the rate alone, so at one rate each kind of voice gets the same session
            // and their results can be compared.
            std::mt19937 rng ((unsigned) rate);
            double energy = 0.0;

            // Goes on until at least half a second is done; the last block may run past it.
            for (int done = 0; done < (int) rate / 2;)
            {
                // Drawn before the events, which need the size to keep their positions inside the
                // block.
                const int blockSize = randomBlockSize (rng);
                r.load (blockSize, randomEvents (rng, blockSize));
                p.processBlock (r.buffer, r.midi);
                ASSERT_TRUE (Audio::allFinite (r.buffer));
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float x = r.buffer.getSample (c, i);
                        ASSERT_LE (std::abs (x), 1.0f);
                        energy += (double) x * x;
                    }
                done += blockSize;
            }
            // Only the steady tones have to prove that something was heard; for the pigs the
            // session checks the bounds.
            if (tones)
            {
                EXPECT_GT (energy, 1.0);
            }
        }
}

TEST (Processor, ANonNumberWrittenIntoAParameterNeverReachesTheOutput)
{
    BorstenspielProcessor p;
    ProcessorInspector { p }.useToneVoices();
    Renderer r (p, 48000.0, 256);
    // A note is already sounding when the parameters go bad, and another starts afterwards, so
    // running and new voices are both covered.
    r.block (256, { { 0, on (60) } });
    r.run (4800);

    // Writes straight into the stored values, past the ranges that would limit a normal change,
    // and does so for the choices too.
    for (const auto* parameter : Parameters::all)
        p.parameters.getRawParameterValue (parameter->id)->store (std::numeric_limits<float>::quiet_NaN());
    const size_t from = r.channel (0).size();
    r.block (256, { { 0, on (72) } });
    r.run (9600);

    for (int c = 0; c < 2; ++c)
    {
        for (size_t i = from; i < r.channel (c).size(); ++i)
            ASSERT_TRUE (std::isfinite (r.channel (c)[i])) << i;
        // Staying finite by falling silent would not do: the tones must still be heard on both
        // channels.
        EXPECT_GT (Audio::rms (r.channel (c), from, r.channel (c).size()), 0.01);
    }
}

// Shows that the counter works, since a counter that saw nothing would also report the zero the
// other tests ask for.
TEST (Processor, AllocationCounterSeesBothKindsOfAllocation)
{
    long counted = 0;
    {
        AllocationScope scope;
        // The volatile pointers keep the compiler from dropping an allocation whose memory is
        // never used.
        auto* volatile owned = new int (3);
        void* volatile block = std::malloc (64);
        // Read before the memory is given back. The new counts once, even where it gets its memory
        // from malloc.
        counted = scope.count();
        std::free (block);
        delete owned;
    }
    EXPECT_EQ (counted, 2);

    // A second scope starts again from zero, so the two allocations above do not show up in its
    // count.
    AllocationScope scope;
    juce::HeapBlock<float> framework (256); // the framework's storage comes from malloc
    framework[0] = 1.0f;
    EXPECT_EQ (scope.count(), 1);
}

TEST (Processor, TheAudioThreadNeverAllocates)
{
    for (const auto voices : { Voices::synthetic, Voices::recorded, Voices::natural, Voices::tones })
    {
        SCOPED_TRACE (voiceName (voices));
        BorstenspielProcessor p;
        ProcessorInspector inspector { p };
        if (voices == Voices::tones)
            inspector.useToneVoices();
        Renderer r (p, 48000.0, 8192);

        // A second instance supplies a state that differs in its gain, so that loading it really
        // changes something.
        BorstenspielProcessor other;
        setParameter (other, "gain", -6.0f);
        juce::MemoryBlock otherState;
        other.getStateInformation (otherState);

        // A scale of a single step of 1200 / 19 cents, about 63.158, repeated up the keyboard.
        // std::get throws if the text was refused, so the test cannot go on without a tuning.
        const auto nineteenTone = std::get<Tuning> (makeTuning ("19 equal steps\n1\n63.1578947\n", "19.scl", "", ""));

        std::mt19937 rng (99);
        long allocations = 0;
        // The highest number of voices seen after a block, to show at the end that the session was
        // hard enough.
        int mostVoices = 0;
        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
        {
            // Between blocks, as hosts and the editor do: knob moves, on-screen keys, state loads, new tunings.
            auto* param = p.getParameters()[(int) (rng() % Parameters::all.size())];
            // Any parameter may be picked, with a normalised value from 0 to 1.
            param->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
            // Set again on every pass, because a random knob move or a state load may have
            // switched it back.
            if (voices == Voices::recorded)
                setParameter (p, "source", 1.0f);
            if (voices == Voices::natural) // whole natural calls, from either source
                setParameter (p, "style", 1.0f);
            if (blockIndex % 7 == 0)
                p.keyboardState.noteOn (1, 40 + (int) (rng() % 40), 0.7f);
            if (blockIndex % 11 == 0)
                p.keyboardState.allNotesOff (1);
            if (blockIndex % 50 == 0)
                p.setStateInformation (otherState.getData(), (int) otherState.getSize());
            // Blocks 0, 60, 120 and so on bring in the nineteen steps; 30, 90 and so on go back to
            // a default tuning, so both directions happen while notes sound.
            if (blockIndex % 30 == 0)
                p.setTuning (blockIndex % 60 == 0 ? nineteenTone : Tuning {});

            // Bursts of many notes so the voices run out and get stolen.
            auto events = randomEvents (rng, 64);
            // Forty notes on the first sample of every twentieth block.
            if (blockIndex % 20 == 0)
                for (int n = 0; n < 40; ++n)
                    events.push_back ({ 0, on (20 + n, 0.9f) });

            // May be shorter than the 64 samples the events were drawn for, so they are moved in
            // afterwards: one at 50 in a block of 8 goes to 7, its last sample.
            const int blockSize = blockIndex % 20 == 0 ? 64 : randomBlockSize (rng);
            for (auto& e : events)
                e.first = std::min (e.first, blockSize - 1);

            // Filling the buffers may allocate, so it is done before counting begins.
            r.load (blockSize, events);

            {
                // The braces keep the scope to processBlock, the part that runs on the audio
                // thread; the setting up and the checks around it are not counted.
                AllocationScope scope;
                p.processBlock (r.buffer, r.midi);
                allocations += scope.count();
            }
            mostVoices = std::max (mostVoices, inspector.countActiveVoices());
        }
        EXPECT_EQ (allocations, 0);
        // The voices must all have been in use at some point, or the zero above would say nothing
        // about the case where they run out.
        EXPECT_EQ (mostVoices, BorstenspielProcessor::numVoices);
    }
}
