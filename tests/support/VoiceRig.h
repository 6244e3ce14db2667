#pragma once

#include "engine/Parameters.h"
#include "engine/PigSynthesiser.h"
#include "support/Audio.h"
#include "support/Midi.h"
#include "voice/PigSound.h"
#include "voice/VoiceSettings.h"

#include <vector>

namespace borstenspiel
{
// A synthesiser with a set of voices on one settings record, rendered block by block, without a processor.
template<class Voice>
struct VoiceRig
{
    VoiceSettings settings { Parameters::defaults() };
    PigSynthesiser synth;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int numChannels;
    std::vector<std::vector<float>> rendered;

    explicit VoiceRig (int numVoices = 32, double sampleRate = 48000.0, int channels = 2)
        : buffer (channels, 8192)
        , numChannels (channels)
        , rendered ((size_t) channels)
    {
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new Voice (&settings));
        synth.addSound (new PigSound());
        synth.setNoteStealingEnabled (true);
        synth.prepareVoices();
        synth.setCurrentPlaybackSampleRate (sampleRate);
        midi.ensureSize (4096);
    }

    void block (int numSamples, const MidiEvents& events = {})
    {
        fill (midi, events);
        buffer.setSize (numChannels, numSamples, false, false, true);
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, numSamples);
        Audio::append (rendered, buffer, numSamples);
    }

    void run (int totalSamples, int blockSize = 256)
    {
        for (int done = 0; done < totalSamples; done += blockSize)
            block (std::min (blockSize, totalSamples - done));
    }

    Voice& voice (int index) { return *static_cast<Voice*> (synth.getVoice (index)); }

    int voicesPlaying (int note) const
    {
        int n = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.getVoice (i)->getCurrentlyPlayingNote() == note ? 1 : 0;
        return n;
    }

    int activeVoices() const
    {
        int n = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }

    const std::vector<float>& channel (int c) const { return rendered[(size_t) c]; }
};
} // namespace borstenspiel
