/*
 * Renders a performance offline by cutting its timeline into blocks and passing each through the
 * processor into the output file. Every time in seconds goes through one rounding function, so
 * moves, MIDI and the total length agree on sample positions. For each block the cursor first
 * applies the parameter moves that are due, which also decides where the block may end, and then
 * collects the MIDI inside those bounds. The cursor only walks forward, so positions must be asked
 * for in rising order.
 */
#include "render/OfflineRender.h"

#include "render/ProgressLine.h"
#include "render/RenderError.h"
#include "render/WavFileInProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace borstenspiel
{
namespace
{
// Rounds to the nearest sample and lifts negative times to 0: at 48000 Hz, 0.0051 s is 244.8 and
// becomes 245.
juce::int64 sampleAt (double seconds, double sampleRate)
{
    return (juce::int64) std::llround (std::max (0.0, seconds) * sampleRate);
}

// Matches the ID exactly. The search runs when a move falls due, so an ID that matches nothing
// ends the render at that move, not before it starts.
juce::RangedAudioParameter& parameterWithId (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged && ranged->paramID == id)
            return *ranged;
    throw RenderError ("the instrument has no parameter \"" + id + "\"");
}

// Prepared for the whole render and released afterwards, also when the render stops early.
class PreparedProcessor
{
public:
    PreparedProcessor (juce::AudioProcessor& p, const RenderSettings& settings)
        : processor (p)
    {
        // Set before prepareToPlay, so that a processor which chooses its quality or buffers while
        // preparing already knows it runs offline.
        processor.setNonRealtime (true);
        // JUCE's prepareToPlay does not store these itself; getSampleRate() and getBlockSize()
        // answer from what is set here.
        processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
        processor.prepareToPlay (settings.sampleRate, settings.blockSize);
    }

    ~PreparedProcessor() { processor.releaseResources(); }

private:
    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (PreparedProcessor)
};

// Hands out the performance's MIDI and parameter moves block by block, at their sample positions.
class PerformanceCursor
{
public:
    PerformanceCursor (juce::AudioProcessor& p, const Performance& perf, double rate)
        : processor (p)
        , performance (perf)
        , sampleRate (rate)
    {
    }

    // Applies the moves due at this position; returns where the next one falls, so that the block ends there.
    juce::int64 applyMovesDueAt (juce::int64 position)
    {
        const auto& moves = performance.moves;
        // Relies on the moves being sorted by time. A late move is still applied rather than
        // skipped, and several on one sample take effect in list order, so the last one for a
        // parameter wins.
        for (; nextMove < moves.size() && sampleAt (moves[nextMove].seconds, sampleRate) <= position; ++nextMove)
        {
            auto& parameter = parameterWithId (processor, moves[nextMove].parameterId);
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (moves[nextMove].value));
        }
        // The loop has passed every move at or before position, so the result is greater than
        // position and the next block cannot be empty. With no moves left, the largest int64 drops
        // out of the caller's minimum.
        return nextMove < moves.size() ? sampleAt (moves[nextMove].seconds, sampleRate)
                                       : std::numeric_limits<juce::int64>::max();
    }

    // The events in [start, end), at their offsets from start.
    void collectMidi (juce::int64 start, juce::int64 end, juce::MidiBuffer& midi)
    {
        midi.clear();
        for (; nextEvent < performance.midi.getNumEvents(); ++nextEvent)
        {
            const auto& message = performance.midi.getEventPointer (nextEvent)->message;
            const auto at = sampleAt (message.getTimeStamp(), sampleRate);
            // An event exactly at end stays for the next block, where it gets offset 0, so none is
            // played twice.
            if (at >= end)
                break;
            // With start 240, an event at sample 300 gets offset 60; one before start would be
            // lifted to offset 0 instead of going negative.
            midi.addEvent (message, (int) (std::max (at, start) - start));
        }
    }

private:
    juce::AudioProcessor& processor;
    const Performance& performance;
    const double sampleRate;
    size_t nextMove = 0;
    int nextEvent = 0;
};
} // namespace

namespace OfflineRender
{
RenderSummary toWavFile (juce::AudioProcessor& processor, const Performance& performance,
                         const RenderSettings& settings, const juce::File& output,
                         const std::atomic<bool>& stopRequested)
{
    const int outputChannels = processor.getTotalNumOutputChannels();
    // processBlock takes inputs and outputs in the same channels, so the buffer needs the larger
    // of the two counts.
    const int bufferChannels = std::max (processor.getTotalNumInputChannels(), outputChannels);
    const auto totalSamples = sampleAt (performance.lastEventSeconds() + settings.tailSeconds, settings.sampleRate);

    WavFileInProgress file (output, settings.sampleRate, outputChannels, bitsPerSample);
    // Locals are destroyed in reverse order: when the render throws, the progress line is cleared
    // first, then the processor is released, and the file goes last.
    PreparedProcessor prepared (processor, settings);
    PerformanceCursor cursor (processor, performance, settings.sampleRate);
    ProgressLine progress;

    juce::AudioBuffer<float> buffer (bufferChannels, settings.blockSize);
    juce::MidiBuffer midi;
    RenderSummary summary { totalSamples, 0.0f };

    for (juce::int64 position = 0; position < totalSamples;)
    {
        if (stopRequested.load())
            throw RenderError ("stopped; " + output.getFullPathName() + " was not written");

        const auto nextMove = cursor.applyMovesDueAt (position);
        // With blocks of 512 and a move at sample 240, the first block is 0 to 240, the move is
        // applied, and the next runs from 240 to 752. The last block is cut at totalSamples.
        const auto end = std::min ({ position + settings.blockSize, totalSamples, nextMove });
        const int numSamples = (int) (end - position);
        cursor.collectMidi (position, end, midi);

        // Refers to the first numSamples of buffer without copying, so short blocks need no
        // allocation.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), bufferChannels, numSamples);
        // Inputs must be silent, and the previous block's output is still in this memory.
        block.clear();
        processor.processBlock (block, midi);

        // Leaves out channels that exist only for inputs; the outputs come first in the buffer.
        const juce::AudioBuffer<float> rendered (block.getArrayOfWritePointers(), outputChannels, numSamples);
        for (int c = 0; c < outputChannels; ++c)
            summary.peak = std::max (summary.peak, rendered.getMagnitude (c, 0, numSamples));
        file.write (rendered);

        position = end;
        // The loop body runs only when totalSamples is above 0, so this never divides by zero.
        progress.update ((double) position / (double) totalSamples);
    }

    progress.finish();
    file.complete (totalSamples);
    return summary;
}
} // namespace OfflineRender
} // namespace borstenspiel
