#pragma once

#include "engine/CallRecordings.h"
#include "engine/HostNoteEvents.h"
#include "engine/NewestValue.h"
#include "engine/ParameterModulation.h"
#include "engine/Parameters.h"
#include "engine/PigSynthesiser.h"
#include "engine/Preset.h"
#include "engine/ProgramHandover.h"
#include "engine/RoomSilenceWatch.h"
#include "engine/Tuning.h"
#include "voice/NoteVariety.h"
#include "voice/VoiceSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <clap-juce-extensions/clap-juce-extensions.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace borstenspiel
{
// The instrument's audio processor: parameters, keyboard state, 32 pig voices, the stall room and the
// output stage. Every plug-in format and the standalone program wrap this one class; what only CLAP hosts
// ask (notes in their own dialect, voices, the keys' names) it answers through the CLAP bridge's interface.
class BorstenspielProcessor : public juce::AudioProcessor,
                              public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    BorstenspielProcessor();
    ~BorstenspielProcessor() override;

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

    juce::AudioProcessorEditor* createEditor() override; // with the window, in editor/
    bool hasEditor() const override;

    // The programs hosts list are the factory's sounds, in the order of the preset bar. Choosing one loads it
    // as the preset bar does, from any thread: off the message thread it is handed over to it (ProgramHandover),
    // so that a host may choose on the audio thread. The current one is the factory sound the sound was last
    // loaded from, the first (the sound the instrument starts with) when it was none.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override; // the factory's names stay

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // MPE zones are followed (ExpressionChannels), so a CLAP host may send MIDI-MPE too.
    bool supportsMPE() const override { return true; }

    // CLAP: notes, their ids and their tuning, pressure, brightness and volume in the host's own dialect, and the
    // host's modulation of the continuous parameters, for every note or for the notes it names, taken on the audio
    // thread before the block they belong to and played at their sample.
    bool supportsNoteExpressions() override { return true; }
    bool supportsDirectEvent (uint16_t spaceId, uint16_t type) override;
    void handleDirectEvent (const clap_event_header_t* event, int sampleOffset) override;
    // CLAP: as many voices as the synthesiser has, so that hosts offer per-note expression.
    bool supportsVoiceInfo() override { return true; }
    // CLAP: every note the host starts is answered by its end (CLAP_EVENT_NOTE_END) at the sample it ends in.
    bool supportsOutboundEvents() override { return true; }
    void addOutboundEventsToQueue (const clap_output_events* out, const juce::MidiBuffer&, int sampleOffset) override;
    // CLAP: the window's controls in its order, on two pages of a host's eight knobs.
    bool supportsRemoteControls() const noexcept override { return true; }
    uint32_t remoteControlsPageCount() noexcept override;
    bool remoteControlsPageFill (
        uint32_t pageIndex, juce::String& sectionName, uint32_t& pageId, juce::String& pageName,
        std::array<juce::AudioProcessorParameter*, CLAP_REMOTE_CONTROLS_COUNT>& controls) noexcept override;
    bool voiceInfoGet (clap_voice_info* info) override;
    // CLAP: the keys' names in a microtuning (none in standard tuning); asked on the message thread.
    bool supportsNoteName() const noexcept override { return true; }
    uint32_t noteNameCount() noexcept override;
    bool noteNameGet (uint32_t index, clap_note_name* noteName) noexcept override;

    // How many voices render side by side in vector lanes: 8 on the AVX2 path, 4 on the SSE2 one.
    int voicesSideBySide() const noexcept { return synth.laneWidth(); }

    // The three calls over the decoded recordings (none playable if decoding failed).
    const std::array<CallSample, 3>& recordings() const noexcept { return settings.calls; }

    // The tuning new notes start in: standard (12-tone equal temperament, key 69 at 440 Hz) until one is set.
    // Set from any thread but the audio thread; tells tuningChanges, on the message thread.
    Tuning tuning() const;
    void setTuning (const Tuning& newTuning);
    juce::ChangeBroadcaster tuningChanges;

    // Presets. Loading one moves every parameter as a host's automation would (a gesture each, on the message
    // thread) and sets its tuning; the audio thread only sees new values, as with any automation.
    void loadPreset (const Preset& preset);
    // The sound as it is now, as a preset of that name.
    Preset currentSound (std::string name, std::string description = {}) const;
    // The preset the sound was last loaded from, empty when none was (or a state without one was loaded), and
    // whether a parameter or the tuning has been changed since.
    std::string presetName() const;
    bool soundChangedSincePreset() const;
    // Tells the message thread when a preset was loaded, or the state named another one or none.
    juce::ChangeBroadcaster presetChanges;

    // Shared with the editor: knobs and buttons attach here, the pig pen reads the raw "call" value.
    juce::AudioProcessorValueTreeState parameters;
    // Shared with the editor's keyboard and the pig pen.
    juce::MidiKeyboardState keyboardState;

private:
    using RecordingBytes = CallRecordings::Bytes;

    // The calls over the embedded recordings and the natural style's takes, both decoded once for all processors.
    void loadCallSamples();
    // The calls over the given recordings instead, decoded for this processor alone.
    void loadCallSamples (RecordingBytes grunt, RecordingBytes squeal);

    // Reads every parameter's live value into the settings; a value that is not a number keeps the last one.
    void readParameters();
    // The room and the output level as the settings ask; true when the room's settings moved.
    bool followRoomAndGain();
    static float gainFactor (float decibels);

    bool anyVoiceActive();
    // Brings the room back from silence, cleared, and has the watch start afresh.
    void wakeRoom();
    // The voices' block through the room, then through the output level and the soft clip.
    void playRoom (juce::AudioBuffer<float>& buffer);
    void applyOutputStage (juce::AudioBuffer<float>& buffer);

    PigSynthesiser synth;
    // A CLAP host's note events for the next block (the bridge hands them over before calling processBlock).
    HostNoteEvents hostNoteEvents;
    // What a CLAP host's modulation adds to the parameters the knobs set.
    ParameterModulation modulation { parameters };
    // The voices' block, from the synthesiser, with the host's note events played at their samples.
    void renderVoices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    juce::Reverb reverb;
    // Recordings decoded for this processor alone, when it was given other bytes than the embedded ones.
    std::unique_ptr<const CallRecordings> ownRecordings;
    VoiceSettings settings { Parameters::defaults() };
    // What the notes share so that none sounds like the last: which take each key played, how many notes started.
    NoteVariety noteVariety;
    float lastStall = -1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    // Once no voice sounds and the room has died away, neither it nor the output stage runs: the output is
    // exact zeros until something sounds again.
    RoomSilenceWatch roomWatch;
    bool roomAsleep = false;
    // Whether a voice sounded when the synthesiser last ran: only MIDI, which makes it run, starts one. Asking
    // the voices takes the synthesiser's lock once per voice, so they are asked only after it ran.
    bool voicesMaySound = true;
    int voiceLastFoundSounding = 0;

    // The tuning as set, and its pitches handed to the audio thread without a lock.
    mutable std::mutex tuningLock;
    Tuning currentTuning;
    NewestValue<KeyPitches> keyPitchesToPlay { KeyPitches::standard() };
    // The names of the tuning's keys as CLAP hosts ask for them, and the host told when they change.
    std::vector<std::pair<int, std::string>> keyNames;
    struct KeyNamesNotifier : juce::ChangeListener
    {
        explicit KeyNamesNotifier (BorstenspielProcessor& p)
            : processor (p)
        {
        }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { processor.noteNamesChanged(); }
        BorstenspielProcessor& processor;
    } keyNamesNotifier { *this };

    // The preset the sound came from: its name, the parameters and tuning texts as it left them, and whether
    // the sound had been changed already when the state naming it was saved.
    struct ChosenPreset
    {
        std::string name;
        std::array<float, Parameters::all.size()> values {};
        std::string scaleText, mapText;
        bool changedBeforeSaving = false;
    };
    mutable std::mutex presetLock;
    ChosenPreset chosenPreset;
    // Remembers the sound as it is now as the preset of that name.
    void choosePreset (std::string name, bool changedBeforeSaving);
    std::array<float, Parameters::all.size()> parameterValues() const;

    // Each parameter's live value, in the order of Parameters::all.
    std::array<std::atomic<float>*, Parameters::all.size()> liveValues {};

    // The factory sound the sound was last loaded from, as a program number, or -1: read on any thread.
    std::atomic<int> chosenProgram { -1 };
    // On the message thread.
    void loadProgram (int index);
    // Last, so that it stops before anything it loads into goes.
    ProgramHandover programHandover { [this] (int index) { loadProgram (index); } };

    friend struct ProcessorInspector; // read-only view for the tests

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorstenspielProcessor)
};
} // namespace borstenspiel
