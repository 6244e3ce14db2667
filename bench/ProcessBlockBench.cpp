// How much of one core the instrument takes: processBlock at 48 kHz in 512-sample blocks with 0, 1, 8 and 32
// sounding synthetic voices and 32 recorded ones (tune 0.7), on the path the processor takes (eight lanes where
// it has AVX2); 32 voices alone of either model, eight at a time in AVX2 lanes, four at a time in SSE2 lanes and
// one by one (the yardstick the lanes are measured against), and in the plain arithmetic; how long building a
// processor takes and the heap it holds, and how long decoding the recordings and takes every processor shares
// takes, once for the program.
//
// `BorstenspielBench --render-voices synthetic|recorded eightLanes|fourLanes|oneByOne SECONDS [spread]` renders 32
// voices alone, without timing, on the given rendering, for comparing their instruction counts side by side.
// `BorstenspielBench --render VOICES SECONDS [synthetic|recorded [expressed|spread|natural|gliding|every-sample]]`
// renders without timing, for instruction counts under callgrind (tools/bench.sh counts the synthesiser's rendering
// of the voices alone, or processBlock); "expressed" presses every note and moves its timbre, as an MPE controller
// plays; "natural" plays whole natural calls, every key struck again every third block (32 ms) so that all 32
// voices sound, each a new call (the recorded pig's a new take); "gliding" moves "Alter" every block, so that every
// voice is always gliding to it; "every-sample" moves "Lautstärke" before every sample and processes each alone, as
// the CLAP bridge does with an event on every sample. The notes are struck on one
// sample, or with "spread" on samples spread over the first block, as a player's hands strike them, so that
// their control steps fall on every sample of the control interval. `--render-silence SECONDS`
// plays one note, lets its tail die away and then renders SECONDS of silence in renderSilence, which
// tools/bench.sh alone counts.

#include "engine/BorstenspielProcessor.h"
#include "engine/CallRecordings.h"
#include "engine/Parameters.h"
#include "engine/PigSynthesiser.h"
#include "engine/TakeBank.h"
#include "voice/PigSound.h"
#include "voice/PigSynthVoice.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace borstenspiel;

namespace
{
// This machine shares its cores: interference only ever slows a run down, so the fastest of several
// repetitions is the cost of the code itself.
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Keys spread over the keyboard, so all three calls sound.
int keyOfVoice (int i)
{
    return 30 + 2 * i;
}

// When the notes are struck: all on the first sample, or spread over the first block, 37 samples apart (modulo
// the block), which puts two of 32 notes' control steps on each sample of the 16-sample interval.
enum class Onsets
{
    together,
    spread
};
int onsetOfVoice (int i, Onsets onsets)
{
    return onsets == Onsets::spread ? (37 * i) % blockSize : 0;
}

// A processor at its default settings (breath 0: every voice sounds all the time) with the given number of
// notes held, run for a moment so that every voice is past its attack.
struct PlayingProcessor
{
    static constexpr int warmUpBlocks = 21;
    BorstenspielProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::MidiBuffer noMidi;

    static constexpr int restrikeEvery = 3; // blocks: shorter than the shortest take at the highest speed
    juce::MidiBuffer restrike;              // every key let go and struck again, for natural calls

    PlayingProcessor (int voices, bool recorded, bool expressed = false, Onsets onsets = Onsets::together,
                      bool natural = false)
    {
        if (recorded)
        {
            auto* source = processor.parameters.getParameter (Parameters::source.id);
            source->setValueNotifyingHost (source->convertTo0to1 (1.0f));
            auto* tune = processor.parameters.getParameter (Parameters::tune.id);
            tune->setValueNotifyingHost (tune->convertTo0to1 (0.7f));
        }
        if (natural)
        {
            auto* style = processor.parameters.getParameter (Parameters::style.id);
            style->setValueNotifyingHost (style->convertTo0to1 (1.0f));
            for (int i = 0; i < voices; ++i)
            {
                restrike.addEvent (juce::MidiMessage::noteOff (1, keyOfVoice (i)), 0);
                restrike.addEvent (juce::MidiMessage::noteOn (1, keyOfVoice (i), 0.8f), 0);
            }
        }
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        // Played with expression, every note is pressed and coloured as an MPE controller's notes are.
        if (expressed)
        {
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 90), 0);
        }
        for (int i = 0; i < voices; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, keyOfVoice (i), 0.8f), onsetOfVoice (i, onsets));
        for (int i = 0; i < warmUpBlocks; ++i)
            renderBlock (i == 0 ? midi : noMidi);
    }

    void renderBlock (juce::MidiBuffer& events)
    {
        buffer.clear();
        processor.processBlock (buffer, events);
    }
};

void processBlock (benchmark::State& state, bool recorded)
{
    const int voices = (int) state.range (0);
    PlayingProcessor playing (voices, recorded);

    for (auto _ : state)
    {
        playing.renderBlock (playing.noMidi);
        benchmark::DoNotOptimize (playing.buffer.getReadPointer (0));
    }

    // Seconds of CPU per second of audio: the fraction of one core.
    state.counters["core"] = benchmark::Counter (
        (double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK_CAPTURE (processBlock, synthetic, false)
    ->Arg (0)
    ->Arg (1)
    ->Arg (8)
    ->Arg (32)
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (processBlock, recorded, true)
    ->Arg (32)
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);

// The heap in use: what glibc's malloc has handed out and not had back, its large mapped blocks included.
double heapBytesInUse()
{
    const auto heap = mallinfo2();
    return (double) (heap.uordblks + heap.hblkhd);
}

// What a host waits for when it creates the instrument: the parameters and 32 voices; the recordings and the
// takes, decoded once for every processor, are decoded by then. heap_bytes is what one instance holds while it
// lives.
void constructProcessor (benchmark::State& state)
{
    double heldBytes = 0.0;
    for (auto _ : state)
    {
        const double before = heapBytesInUse();
        auto processor = std::make_unique<BorstenspielProcessor>();
        benchmark::DoNotOptimize (processor.get());
        heldBytes = heapBytesInUse() - before;
    }
    state.counters["heap_bytes"] = heldBytes;
}
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);

// What the first processor of a program waits for besides: decoding what every processor shares, the recorded
// pig's two recordings and the natural style's takes; heap_bytes is what they hold for the program's life.
template<class Shared>
void decodeShared (benchmark::State& state, Shared decode)
{
    double heldBytes = 0.0;
    for (auto _ : state)
    {
        const double before = heapBytesInUse();
        auto shared = decode();
        benchmark::DoNotOptimize (shared.get());
        heldBytes = heapBytesInUse() - before;
    }
    state.counters["heap_bytes"] = heldBytes;
}
BENCHMARK_CAPTURE (decodeShared, recordings,
                   []
                   {
                       return std::make_unique<CallRecordings> (
                           CallRecordings::Bytes { BinaryData::piggruntmardun_ogg,
                                                   (size_t) BinaryData::piggruntmardun_oggSize },
                           CallRecordings::Bytes { BinaryData::pigletsquealquillbrook_flac,
                                                   (size_t) BinaryData::pigletsquealquillbrook_flacSize });
                   })
    ->Unit (benchmark::kMillisecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (decodeShared, takes, [] { return std::make_unique<TakeBank> (TakeBank::embeddedTakes()); })
    ->Unit (benchmark::kMillisecond)
    ->ComputeStatistics ("min", fastest);

// How the voices render: one by one, or side by side on a path.
enum class Rendering
{
    oneByOne,
    fourLanes,
    eightLanes
};

// 32 voices without the processor around them, held from their first block on.
template<class Voice>
struct VoicesAlone
{
    VoiceSettings settings { Parameters::defaults() };
    PigSynthesiser synth;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer noMidi;

    VoicesAlone (bool recorded, Rendering rendering, Onsets onsets = Onsets::together)
    {
        static const BorstenspielProcessor decoder; // the recordings, decoded once
        settings.calls = decoder.recordings();
        settings.useRecordings = recorded;
        settings.tune = 0.7f;
        for (int i = 0; i < 32; ++i)
            synth.addVoice (new Voice (&settings));
        synth.addSound (new PigSound());
        synth.prepareVoices();
        synth.setRenderingInLanes (rendering != Rendering::oneByOne);
        synth.setLanePath (rendering == Rendering::eightLanes ? LanePath::eight : LanePath::four);
        synth.setCurrentPlaybackSampleRate (sampleRate);

        juce::MidiBuffer midi;
        for (int i = 0; i < 32; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, keyOfVoice (i), 0.8f), onsetOfVoice (i, onsets));
        synth.renderNextBlock (buffer, midi, 0, blockSize);
    }

    void renderBlock()
    {
        buffer.clear();
        synth.renderNextBlock (buffer, noMidi, 0, blockSize);
    }
};

// The cost of one voice-sample, in lanes or one by one.
template<class Voice>
void voicesAlone (benchmark::State& state, bool recorded, Rendering rendering)
{
    if (rendering == Rendering::eightLanes && ! processorRunsEightLanes())
    {
        state.SkipWithError ("this processor has no AVX2");
        return;
    }
    VoicesAlone<Voice> voices (recorded, rendering);
    for (auto _ : state)
    {
        voices.renderBlock();
        benchmark::DoNotOptimize (voices.buffer.getReadPointer (0));
    }
    state.counters["ns_per_voice_sample"] = benchmark::Counter (
        32.0 * blockSize * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
using PlainPigVoice = PigVoiceFrame<PlainSyntheticPig, RecordedPig>;
void shippedVoicesAlone (benchmark::State& state, bool recorded, Rendering rendering)
{
    voicesAlone<PigSynthVoice> (state, recorded, rendering);
}
void plainVoicesAlone (benchmark::State& state, bool recorded, Rendering rendering)
{
    voicesAlone<PlainPigVoice> (state, recorded, rendering);
}
BENCHMARK_CAPTURE (shippedVoicesAlone, synthetic_eightLanes, false, Rendering::eightLanes)
    ->Name ("voicesAlone/synthetic/eightLanes")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (shippedVoicesAlone, synthetic_fourLanes, false, Rendering::fourLanes)
    ->Name ("voicesAlone/synthetic/fourLanes")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (shippedVoicesAlone, synthetic_oneByOne, false, Rendering::oneByOne)
    ->Name ("voicesAlone/synthetic/oneByOne")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (shippedVoicesAlone, recorded_eightLanes, true, Rendering::eightLanes)
    ->Name ("voicesAlone/recorded/eightLanes")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (shippedVoicesAlone, recorded_fourLanes, true, Rendering::fourLanes)
    ->Name ("voicesAlone/recorded/fourLanes")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (shippedVoicesAlone, recorded_oneByOne, true, Rendering::oneByOne)
    ->Name ("voicesAlone/recorded/oneByOne")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (plainVoicesAlone, synthetic_plain, false, Rendering::oneByOne)
    ->Name ("voicesAlone/synthetic/plain")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);

// An untimed render for instruction counting: the given seconds, block after block, after blocksBefore blocks
// already rendered; prints how many samples every voice rendered, those included.
template<class RenderBlock>
int renderForCounting (RenderBlock renderBlock, const juce::AudioBuffer<float>& buffer, double seconds,
                       int blocksBefore)
{
    const int blocks = (int) (seconds * sampleRate / blockSize);
    float sink = 0.0f;
    for (int i = 0; i < blocks; ++i)
    {
        renderBlock();
        sink += buffer.getSample (0, 0);
    }
    std::printf ("%d\n", (blocks + blocksBefore) * blockSize);
    return std::isfinite (sink) ? 0 : 1;
}

// What a host's automation does while the notes sound: nothing; "Alter" moved every block, so that every voice's
// knob is always gliding; or "Lautstärke" moved on every sample, each block processed a sample at a time, as the
// CLAP bridge splits a block at every parameter event.
enum class Automation
{
    none,
    gliding,
    everySample
};

// Processes the block a sample at a time, the gain moved before each sample.
void renderSampleBySample (PlayingProcessor& playing, juce::RangedAudioParameter& gain, int block)
{
    playing.buffer.clear();
    float* channels[2];
    for (int i = 0; i < blockSize; ++i)
    {
        gain.setValueNotifyingHost (
            gain.convertTo0to1 (-12.0f + 6.0f * std::sin (0.001f * (float) (block * blockSize + i))));
        for (int c = 0; c < 2; ++c)
            channels[c] = playing.buffer.getWritePointer (c) + i;
        juce::AudioBuffer<float> oneSample (channels, 2, 1);
        playing.processor.processBlock (oneSample, playing.noMidi);
    }
}

// The processor with the given number of voices sounding.
int renderProcessorForCounting (int voices, double seconds, bool recorded, bool expressed, Onsets onsets, bool natural,
                                Automation automation)
{
    PlayingProcessor playing (voices, recorded, expressed, onsets, natural);
    auto& age = *playing.processor.parameters.getParameter (Parameters::age.id);
    auto& gain = *playing.processor.parameters.getParameter (Parameters::gain.id);
    int block = 0;
    return renderForCounting (
        [&]
        {
            const int thisBlock = block++;
            if (automation == Automation::everySample)
                return renderSampleBySample (playing, gain, thisBlock);
            if (automation == Automation::gliding)
                age.setValueNotifyingHost (age.convertTo0to1 (thisBlock % 2 == 0 ? 0.3f : -0.3f));
            const bool strike = natural && thisBlock % PlayingProcessor::restrikeEvery == 0;
            playing.renderBlock (strike ? playing.restrike : playing.noMidi);
        },
        playing.buffer, seconds, PlayingProcessor::warmUpBlocks);
}

// 32 voices alone, on the given rendering (their first block rendered before).
int renderVoicesForCounting (bool recorded, Rendering rendering, double seconds, Onsets onsets)
{
    if (rendering == Rendering::eightLanes && ! processorRunsEightLanes())
    {
        std::fprintf (stderr, "This processor has no AVX2.\n");
        return 1;
    }
    VoicesAlone<PigSynthVoice> voices (recorded, rendering, onsets);
    return renderForCounting ([&] { voices.renderBlock(); }, voices.buffer, seconds, 1);
}

bool blockIsSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}

// Kept out of line so that callgrind can count this part alone: processBlock on silence, block after block, in
// a buffer that is never known to be clear, as a host's is not.
[[gnu::noinline]] void renderSilence (PlayingProcessor& playing, int blocks)
{
    for (int i = 0; i < blocks; ++i)
    {
        playing.buffer.setNotClear();
        playing.processor.processBlock (playing.buffer, playing.noMidi);
    }
}

// Plays one note, releases it and renders until the output has stayed exactly zero for a second, then the
// given seconds of silence. Prints how many samples the silence had.
int silenceForCounting (double seconds)
{
    PlayingProcessor playing (1, false);
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, keyOfVoice (0)), 0);
    playing.renderBlock (release);

    const int blocksPerSecond = (int) (sampleRate / blockSize);
    int silentBlocks = 0;
    for (int i = 0; i < 60 * blocksPerSecond && silentBlocks < blocksPerSecond; ++i)
    {
        playing.renderBlock (playing.noMidi);
        silentBlocks = blockIsSilent (playing.buffer) ? silentBlocks + 1 : 0;
    }
    if (silentBlocks < blocksPerSecond)
    {
        std::fprintf (stderr, "The room did not fall silent within a minute.\n");
        return 1;
    }

    const int blocks = (int) (seconds * sampleRate / blockSize);
    renderSilence (playing, blocks);
    std::printf ("%d\n", blocks * blockSize);
    return blockIsSilent (playing.buffer) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const auto lastIs = [argc, argv] (const char* word) { return std::strcmp (argv[argc - 1], word) == 0; };
    const Onsets onsets = lastIs ("spread") ? Onsets::spread : Onsets::together;
    if (argc >= 4 && argc <= 6 && std::strcmp (argv[1], "--render") == 0)
        return renderProcessorForCounting (std::atoi (argv[2]), std::atof (argv[3]),
                                           argc >= 5 && std::strcmp (argv[4], "recorded") == 0,
                                           argc == 6 && lastIs ("expressed"), onsets, argc == 6 && lastIs ("natural"),
                                           argc == 6 && lastIs ("gliding")        ? Automation::gliding
                                           : argc == 6 && lastIs ("every-sample") ? Automation::everySample
                                                                                  : Automation::none);
    if ((argc == 5 || (argc == 6 && onsets == Onsets::spread)) && std::strcmp (argv[1], "--render-voices") == 0)
    {
        const auto rendering = std::strcmp (argv[3], "eightLanes") == 0  ? Rendering::eightLanes
                               : std::strcmp (argv[3], "fourLanes") == 0 ? Rendering::fourLanes
                                                                         : Rendering::oneByOne;
        return renderVoicesForCounting (std::strcmp (argv[2], "recorded") == 0, rendering, std::atof (argv[4]), onsets);
    }
    if (argc == 3 && std::strcmp (argv[1], "--render-silence") == 0)
        return silenceForCounting (std::atof (argv[2]));

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
