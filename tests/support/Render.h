#pragma once

#include "engine/BorstenspielProcessor.h"
#include "support/Audio.h"
#include "support/Midi.h"

#include <vector>

namespace borstenspiel
{
// Drives a processor block by block the way a host does and collects what it renders.
struct Renderer
{
    BorstenspielProcessor& processor;
    int numChannels = 2;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> rendered;

    Renderer (BorstenspielProcessor& p, double sampleRate, int maxBlock, int channels = 2)
        : processor (p)
        , numChannels (channels)
        , buffer (channels, maxBlock)
        , rendered ((size_t) channels)
    {
        midi.ensureSize (8192);
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor.prepareToPlay (sampleRate, maxBlock);
    }

    // Sets up the next block's buffer and MIDI without processing it.
    void load (int numSamples, const MidiEvents& events)
    {
        fill (midi, events);
        buffer.setSize (numChannels, numSamples, false, false, true);
    }

    // Renders one block; events are placed at their sample offsets within it.
    void block (int numSamples, const MidiEvents& events = {})
    {
        load (numSamples, events);
        processor.processBlock (buffer, midi);
        Audio::append (rendered, buffer, numSamples);
    }

    void run (int totalSamples, int blockSize = 256)
    {
        for (int done = 0; done < totalSamples; done += blockSize)
            block (std::min (blockSize, totalSamples - done));
    }

    const std::vector<float>& channel (int c) const { return rendered[(size_t) c]; }
};

inline void setParameter (BorstenspielProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace borstenspiel
