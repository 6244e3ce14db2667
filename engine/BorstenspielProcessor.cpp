#include "engine/BorstenspielProcessor.h"

#include "engine/ClapNotes.h"
#include "engine/PresetLibrary.h"
#include "engine/RemoteControls.h"
#include "engine/SavedState.h"
#include "voice/PigSynthVoice.h"
#include "voice/VoiceMaths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace borstenspiel
{
namespace
{
const juce::Identifier stateType { "BORSTENSPIEL" };
} // namespace

BorstenspielProcessor::BorstenspielProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, createLayout())
{
    for (size_t i = 0; i < liveValues.size(); ++i)
        liveValues[i] = parameters.getRawParameterValue (Parameters::all[i]->id);

    loadCallSamples();
    settings.variety = &noteVariety;

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new PigSynthVoice (&settings));
    synth.addSound (new PigSound());
    synth.setNoteStealingEnabled (true);
    synth.prepareVoices();
    tuningChanges.addChangeListener (&keyNamesNotifier);
}

BorstenspielProcessor::~BorstenspielProcessor()
{
    tuningChanges.removeChangeListener (&keyNamesNotifier);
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
    // Awake, so that the room's settings glide to their values as they always have.
    roomWatch.prepare (sampleRate);
    roomAsleep = false;
    voicesMaySound = true; // a change of rate stops them; the next block finds out
    lastStall = -1.0f;
    outputGain.reset (sampleRate, 0.02);
    readParameters();
    outputGain.setCurrentAndTargetValue (gainFactor (settings.gain));
    keyboardState.reset();
    followRoomAndGain();
}

void BorstenspielProcessor::releaseResources()
{
    hostNoteEvents.clear();
}

// Nothing a host writes into a parameter may turn the output into NaN. What the host's modulation adds for every
// note counts here, so that the voices and the room glide to it as to any move of the knobs.
void BorstenspielProcessor::readParameters()
{
    for (size_t i = 0; i < liveValues.size(); ++i)
    {
        const float value = liveValues[i]->load (std::memory_order_relaxed);
        if (std::isfinite (value))
            Parameters::all[i]->store (settings, modulation.modulated (i, value));
    }
}

bool BorstenspielProcessor::followRoomAndGain()
{
    const float stall = settings.stall;
    const bool roomMoves = ! juce::approximatelyEqual (stall, lastStall);
    if (roomMoves)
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

    outputGain.setTargetValue (gainFactor (settings.gain));
    return roomMoves;
}

bool BorstenspielProcessor::anyVoiceActive()
{
    // From the voice found sounding last time: while it sounds, one question answers.
    const int voiceCount = synth.getNumVoices();
    for (int k = 0; k < voiceCount; ++k)
    {
        const int i = (voiceLastFoundSounding + k) % voiceCount;
        if (synth.getVoice (i)->isVoiceActive())
        {
            voiceLastFoundSounding = i;
            return true;
        }
    }
    return false;
}

void BorstenspielProcessor::wakeRoom()
{
    if (roomAsleep)
        reverb.reset(); // what it still held was never heard
    roomAsleep = false;
    roomWatch.restart();
}

void BorstenspielProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    synth.beginBlock();

    readParameters();
    // New notes start in the newest tuning; sounding ones keep the pitch they started with.
    settings.keyPitches = &keyPitchesToPlay.newest();
    synth.setKeyPitches (settings.keyPitches);
    // The room glides to new settings over 10 ms: awake, so that a note after it finds them reached.
    if (followRoomAndGain())
        wakeRoom();
    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    // The last mod-wheel move of the block counts, read from the raw bytes so nothing is copied.
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        if (metadata.numBytes >= 3 && (bytes[0] & 0xf0) == 0xb0 && bytes[1] == 1)
            settings.modWheel = (float) bytes[2] / 127.0f;
    }

    // Without MIDI and without a sounding voice the synthesiser has nothing to do.
    const bool voicesHaveWork = voicesMaySound || ! midi.isEmpty() || ! hostNoteEvents.empty();
    if (voicesHaveWork)
    {
        renderVoices (buffer, midi);
        voicesMaySound = anyVoiceActive();
    }

    // A note may start and be cut off within the block: then no voice is left, but the block sounds.
    if (roomAsleep && voicesHaveWork && (voicesMaySound || buffer.getMagnitude (0, numSamples) > 0.0f))
        wakeRoom();

    if (roomAsleep)
    {
        // The level's glide goes on in silence, step by step as when sounding: a note in it hears the same gain.
        for (int i = 0; i < numSamples && outputGain.isSmoothing(); ++i)
            outputGain.getNextValue();
        midi.clear();
        return;
    }

    playRoom (buffer);

    if (voicesMaySound)
        roomWatch.restart();
    else
        roomWatch.follow (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), numSamples);
    roomAsleep = roomWatch.hasDiedAway();

    applyOutputStage (buffer);
    midi.clear();
}

void BorstenspielProcessor::renderVoices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    synth.renderBlock (buffer, midi, hostNoteEvents);
    hostNoteEvents.clear();
}

void BorstenspielProcessor::playRoom (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);
}

void BorstenspielProcessor::applyOutputStage (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = outputGain.getNextValue();
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = VoiceMaths::tanh (g * channels[c][i]); // the voices' rational tanh, within 6e-6
    }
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

bool BorstenspielProcessor::hasEditor() const
{
    return true;
}

int BorstenspielProcessor::getNumPrograms()
{
    return (int) FactoryPresets::all().size();
}

int BorstenspielProcessor::getCurrentProgram()
{
    // A program chosen but not loaded yet is the one the host sees, as it chose it.
    if (const auto waiting = programHandover.waiting(); waiting >= 0)
        return waiting;
    return std::max (chosenProgram.load(), 0);
}

void BorstenspielProcessor::setCurrentProgram (int index)
{
    if (juce::isPositiveAndBelow (index, getNumPrograms()))
        programHandover.choose (index);
}

void BorstenspielProcessor::loadProgram (int index)
{
    loadPreset (FactoryPresets::all()[(size_t) index]);
}

const juce::String BorstenspielProcessor::getProgramName (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return {};
    return juce::String::fromUTF8 (FactoryPresets::all()[(size_t) index].name.c_str());
}

void BorstenspielProcessor::changeProgramName (int, const juce::String&) {}

void BorstenspielProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
    {
        // In standard tuning and with no preset chosen the state is what it always was.
        const auto current = tuning();
        if (! current.standard)
            SavedState::addTuning (*xml, current);
        if (const auto name = presetName(); ! name.empty())
            SavedState::addPresetName (*xml, name, soundChangedSincePreset());
        copyXmlToBinary (*xml, destData);
    }
}

void BorstenspielProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = SavedState::parse (data, sizeInBytes, parameters.state.getType());
    if (xml == nullptr)
        return;
    // A state from before tunings were saved plays in standard tuning; one whose tuning is damaged changes
    // nothing, as any other damage.
    auto savedTuning = SavedState::takeTuning (*xml);
    if (! savedTuning.has_value())
        return;
    const auto savedPreset = SavedState::takePresetName (*xml);
    // The state is newer than a program chosen before it and not loaded yet.
    programHandover.cancel();
    // A parameter the state has no entry for, as one from before the parameter came, takes its default.
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    setTuning (*savedTuning);
    choosePreset (savedPreset.name, savedPreset.changed);
}

void BorstenspielProcessor::loadPreset (const Preset& preset)
{
    programHandover.cancel(); // the newest choice wins
    for (size_t i = 0; i < Parameters::all.size(); ++i)
    {
        auto* parameter = parameters.getParameter (Parameters::all[i]->id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[i]));
        parameter->endChangeGesture();
    }
    setTuning (preset.tuning);
    choosePreset (preset.name, false);
    // Hosts show the program the sound now comes from.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

Preset BorstenspielProcessor::currentSound (std::string name, std::string description) const
{
    Preset preset;
    preset.name = std::move (name);
    preset.description = std::move (description);
    // Rounded to the decimals of the parameters' steps (0.001, 0.1, 1), on which the knobs move: values read
    // back carry float error (0.35000002 for 0.35), which a file would otherwise keep.
    preset.values = parameterValues();
    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        const auto scale = std::pow (10.0, std::ceil (-std::log10 ((double) Parameters::all[i]->range.step) - 1e-6));
        preset.values[i] = (float) (std::round ((double) preset.values[i] * scale) / scale);
    }
    preset.tuning = tuning();
    return preset;
}

std::array<float, Parameters::all.size()> BorstenspielProcessor::parameterValues() const
{
    std::array<float, Parameters::all.size()> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = liveValues[i]->load();
    return values;
}

void BorstenspielProcessor::choosePreset (std::string name, bool changedBeforeSaving)
{
    const auto& factory = FactoryPresets::all();
    const auto program =
        std::find_if (factory.begin(), factory.end(), [&] (const Preset& preset) { return preset.name == name; });
    chosenProgram = program == factory.end() ? -1 : (int) (program - factory.begin());

    const auto current = tuning();
    {
        const std::scoped_lock hold (presetLock);
        chosenPreset = { std::move (name), parameterValues(), current.scaleText, current.mapText, changedBeforeSaving };
    }
    presetChanges.sendChangeMessage();
}

std::string BorstenspielProcessor::presetName() const
{
    const std::scoped_lock hold (presetLock);
    return chosenPreset.name;
}

bool BorstenspielProcessor::soundChangedSincePreset() const
{
    const auto values = parameterValues();
    const auto current = tuning();
    const std::scoped_lock hold (presetLock);
    if (chosenPreset.name.empty())
        return false;
    if (chosenPreset.changedBeforeSaving || current.scaleText != chosenPreset.scaleText ||
        current.mapText != chosenPreset.mapText)
        return true;
    // Moved by less than half a step is where the knob was: values read back through the host's 0 to 1 carry
    // float error.
    for (size_t i = 0; i < values.size(); ++i)
        if (std::abs (values[i] - chosenPreset.values[i]) > 0.5f * Parameters::all[i]->range.step)
            return true;
    return false;
}

Tuning BorstenspielProcessor::tuning() const
{
    const std::scoped_lock hold (tuningLock);
    return currentTuning;
}

void BorstenspielProcessor::setTuning (const Tuning& newTuning)
{
    {
        const std::scoped_lock hold (tuningLock);
        currentTuning = newTuning;
        keyPitchesToPlay.publish (newTuning.pitches);
        keyNames = ClapNotes::keyNames (newTuning.pitches, newTuning.standard);
    }
    tuningChanges.sendChangeMessage();
}

bool BorstenspielProcessor::supportsDirectEvent (uint16_t spaceId, uint16_t type)
{
    return ClapNotes::isOwnNoteEvent (spaceId, type) || ParameterModulation::isModulation (spaceId, type);
}

void BorstenspielProcessor::handleDirectEvent (const clap_event_header_t* event, int sampleOffset)
{
    if (event == nullptr)
        return;
    if (ParameterModulation::isModulation (event->space_id, event->type))
    {
        if (const auto noteModulation = modulation.take (*event, sampleOffset))
            hostNoteEvents.add (*noteModulation);
        return;
    }
    if (const auto hostEvent = ClapNotes::toHostNoteEvent (*event, sampleOffset))
        hostNoteEvents.add (*hostEvent);
}

bool BorstenspielProcessor::voiceInfoGet (clap_voice_info* info)
{
    if (info == nullptr)
        return false;
    info->voice_count = (uint32_t) synth.getNumVoices();
    info->voice_capacity = (uint32_t) synth.getNumVoices();
    // Notes with ids of their own overlap on one key; a MIDI note on a sounding key stops the last.
    info->flags = CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES;
    return true;
}

void BorstenspielProcessor::addOutboundEventsToQueue (const clap_output_events* out, const juce::MidiBuffer&,
                                                      int sampleOffset)
{
    if (out == nullptr)
        return;
    for (const auto& ended : synth.endedNotes())
    {
        const auto event = ClapNotes::noteEnd (ended, sampleOffset);
        out->try_push (out, &event.header);
    }
    synth.forgetEndedNotes();
}

uint32_t BorstenspielProcessor::remoteControlsPageCount() noexcept
{
    return (uint32_t) RemoteControls::pages().size();
}

bool BorstenspielProcessor::remoteControlsPageFill (
    uint32_t pageIndex, juce::String& sectionName, uint32_t& pageId, juce::String& pageName,
    std::array<juce::AudioProcessorParameter*, CLAP_REMOTE_CONTROLS_COUNT>& controls) noexcept
{
    const auto& pages = RemoteControls::pages();
    if (pageIndex >= pages.size())
        return false;
    const auto& page = pages[pageIndex];
    sectionName = getName();
    pageId = page.id;
    pageName = page.name;
    controls.fill (nullptr);
    for (size_t i = 0; i < page.controls.size() && i < controls.size(); ++i)
        controls[i] = parameters.getParameter (page.controls[i]->id);
    return true;
}

uint32_t BorstenspielProcessor::noteNameCount() noexcept
{
    const std::scoped_lock hold (tuningLock);
    return (uint32_t) keyNames.size();
}

bool BorstenspielProcessor::noteNameGet (uint32_t index, clap_note_name* noteName) noexcept
{
    const std::scoped_lock hold (tuningLock);
    if (noteName == nullptr || index >= keyNames.size())
        return false;
    const auto& [key, name] = keyNames[index];
    juce::String (juce::CharPointer_UTF8 (name.c_str())).copyToUTF8 (noteName->name, CLAP_NAME_SIZE);
    noteName->port = -1;
    noteName->key = (int16_t) key;
    noteName->channel = -1;
    return true;
}

bool BorstenspielProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}
} // namespace borstenspiel

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new borstenspiel::BorstenspielProcessor();
}
