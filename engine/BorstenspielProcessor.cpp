#include "engine/BorstenspielProcessor.h"

#include "editor/BorstenspielEditor.h"

#include "engine/ParameterIds.h"
#include "engine/SavedState.h"
#include "voice/PigSynthVoice.h"
#include "voice/VoiceMaths.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier stateType { "BORSTENSPIEL" };

// A parameter's live value, or the fallback when it is missing or a host has written something that is not a
// number into it: nothing a host sends may turn the output into NaN.
float read (const std::atomic<float>* value, float fallback)
{
    if (value == nullptr)
        return fallback;
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}
} // namespace

BorstenspielProcessor::BorstenspielProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, createLayout())
{
    callValue = parameters.getRawParameterValue (ParameterIds::call);
    spikeValue = parameters.getRawParameterValue (ParameterIds::spike);
    ageValue = parameters.getRawParameterValue (ParameterIds::age);
    roughValue = parameters.getRawParameterValue (ParameterIds::rough);
    snoutValue = parameters.getRawParameterValue (ParameterIds::snout);
    breathValue = parameters.getRawParameterValue (ParameterIds::breath);
    releaseValue = parameters.getRawParameterValue (ParameterIds::release);
    stallValue = parameters.getRawParameterValue (ParameterIds::stall);
    gainValue = parameters.getRawParameterValue (ParameterIds::gain);
    sourceValue = parameters.getRawParameterValue (ParameterIds::source);
    tuneValue = parameters.getRawParameterValue (ParameterIds::tune);

    loadCallSamples();

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new PigSynthVoice (&settings));
    synth.addSound (new PigSound());
    synth.setNoteStealingEnabled (true);
    synth.reserveStealingRoom();
}

const juce::String BorstenspielProcessor::getName() const
{
    return "Borstenspiel";
}

float BorstenspielProcessor::gainFactor (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels);
}

void BorstenspielProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    lastStall = -1.0f;
    outputGain.reset (sampleRate, 0.02);
    outputGain.setCurrentAndTargetValue (gainFactor (read (gainValue, 0.0f)));
    keyboardState.reset();
    updateParameters();
}

void BorstenspielProcessor::releaseResources() {}

void BorstenspielProcessor::updateParameters()
{
    settings.call = juce::jlimit (0, 3, (int) read (callValue, (float) settings.call));
    settings.spike = read (spikeValue, settings.spike);
    settings.age = read (ageValue, settings.age);
    settings.rough = read (roughValue, settings.rough);
    settings.snout = read (snoutValue, settings.snout);
    settings.breath = read (breathValue, settings.breath);
    settings.release = read (releaseValue, settings.release);
    settings.tune = read (tuneValue, settings.tune);
    settings.useRecordings = read (sourceValue, settings.useRecordings ? 1.0f : 0.0f) > 0.5f;

    const float stall = read (stallValue, lastStall);
    if (! juce::approximatelyEqual (stall, lastStall))
    {
        lastStall = stall;
        juce::Reverb::Parameters room;
        room.roomSize = 0.42f;
        room.damping = 0.62f;
        room.wetLevel = 0.7f * stall;
        room.dryLevel = 1.0f - 0.35f * stall;
        room.width = 0.85f;
        room.freezeMode = 0.0f;
        reverb.setParameters (room);
    }

    const float gainDecibels = read (gainValue, std::numeric_limits<float>::quiet_NaN());
    if (std::isfinite (gainDecibels))
        outputGain.setTargetValue (gainFactor (gainDecibels));
}

void BorstenspielProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();

    updateParameters();
    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    // The last mod-wheel move of the block counts, read from the raw bytes so nothing is copied.
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        if (metadata.numBytes >= 3 && (bytes[0] & 0xf0) == 0xb0 && bytes[1] == 1)
            settings.modWheel = (float) bytes[2] / 127.0f;
    }

    synth.renderNextBlock (buffer, midi, 0, numSamples);

    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);

    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.getNextValue();
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = VoiceMaths::tanh (g * channels[c][i]); // the voices' rational tanh, within 6e-6
    }

    midi.clear();
}

double BorstenspielProcessor::getTailLengthSeconds() const
{
    return 3.0;
}

bool BorstenspielProcessor::acceptsMidi() const
{
    return true;
}

bool BorstenspielProcessor::producesMidi() const
{
    return false;
}

bool BorstenspielProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* BorstenspielProcessor::createEditor()
{
    return new BorstenspielEditor (*this);
}

bool BorstenspielProcessor::hasEditor() const
{
    return true;
}

int BorstenspielProcessor::getNumPrograms()
{
    return 1;
}

int BorstenspielProcessor::getCurrentProgram()
{
    return 0;
}

void BorstenspielProcessor::setCurrentProgram (int) {}

const juce::String BorstenspielProcessor::getProgramName (int)
{
    return {};
}

void BorstenspielProcessor::changeProgramName (int, const juce::String&) {}

void BorstenspielProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void BorstenspielProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = SavedState::parse (data, sizeInBytes, parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool BorstenspielProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BorstenspielProcessor();
}
