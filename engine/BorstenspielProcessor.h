#pragma once

#include "engine/PigSynthesiser.h"
#include "engine/VoiceSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

// The instrument's audio processor: parameters, keyboard state, 32 pig voices, the stall room and the
// output stage. Both the plug-in and the standalone program wrap this one class.
class BorstenspielProcessor : public juce::AudioProcessor
{
public:
    BorstenspielProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    static constexpr int numVoices = 32;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Shared with the editor: knobs and buttons attach here, the pig pen reads the raw "call" value.
    juce::AudioProcessorValueTreeState parameters;
    // Shared with the editor's keyboard and the pig pen.
    juce::MidiKeyboardState keyboardState;

private:
    // Where one embedded recording's bytes lie.
    struct RecordingBytes
    {
        const void* data;
        size_t size;
    };

    void loadCallSamples();
    void loadCallSamples (RecordingBytes grunt, RecordingBytes squeal);
    static double decodeRecording (juce::AudioFormatManager& formats, const void* bytes, size_t size,
                                   juce::AudioBuffer<float>& destination);

    void updateParameters();
    static float gainFactor (float decibels);

    PigSynthesiser synth;
    juce::Reverb reverb;
    // The decoded recordings, one channel each; written while constructing, read by the voices afterwards.
    juce::AudioBuffer<float> gruntBuffer;
    juce::AudioBuffer<float> squealBuffer;
    VoiceSettings settings;
    float lastStall = -1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };

    std::atomic<float>* callValue = nullptr;
    std::atomic<float>* spikeValue = nullptr;
    std::atomic<float>* ageValue = nullptr;
    std::atomic<float>* roughValue = nullptr;
    std::atomic<float>* snoutValue = nullptr;
    std::atomic<float>* breathValue = nullptr;
    std::atomic<float>* releaseValue = nullptr;
    std::atomic<float>* stallValue = nullptr;
    std::atomic<float>* gainValue = nullptr;
    std::atomic<float>* sourceValue = nullptr;
    std::atomic<float>* tuneValue = nullptr;

    friend struct ProcessorInspector; // read-only view for the tests

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorstenspielProcessor)
};
