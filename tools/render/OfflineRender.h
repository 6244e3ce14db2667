#pragma once

#include "render/Performance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace borstenspiel
{
struct RenderSettings
{
    double sampleRate;
    int blockSize;
    double tailSeconds;
};

struct RenderSummary
{
    juce::int64 numSamples;
    float peak; // largest sample magnitude over both channels
};

// Plays a performance through a processor the way a host bounces a track offline: prepared at the rate and
// block size, MIDI placed at its exact samples, parameter moves between blocks, the tail after the last event.
// Writes a 24-bit stereo WAV file. It is written to a hidden temporary file beside the output and moved into
// place only when complete, so no half-written file is ever left, nor the temporary one.
namespace OfflineRender
{
constexpr int bitsPerSample = 24;

// Throws RenderError when the file cannot be written or the render is stopped; stopRequested is polled
// between blocks.
RenderSummary toWavFile (juce::AudioProcessor& processor, const Performance& performance,
                         const RenderSettings& settings, const juce::File& output,
                         const std::atomic<bool>& stopRequested);
} // namespace OfflineRender
} // namespace borstenspiel
