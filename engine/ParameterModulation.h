#pragma once

#include "engine/HostNoteEvents.h"
#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/events.h>

#include <algorithm>
#include <array>
#include <optional>

namespace borstenspiel
{
// What a CLAP host's modulation (CLAP_EVENT_PARAM_MOD) adds to the continuous parameters, in each one's own units,
// to the value its knob is set to, which the knob and the saved state keep. A modulation of every note holds until
// the host sends the next; one that names notes reaches the synthesiser among the note events, for the notes it
// names. Taken on the audio thread: nothing allocated, nothing locked.
//
// The processor takes these events itself rather than through the CLAP bridge, which hands a parameter an event
// naming notes by key and channel alone as if it named every note.
class ParameterModulation
{
public:
    // The processor's parameters, which the bridge's events name by their cookies or their ids.
    explicit ParameterModulation (juce::AudioProcessorValueTreeState& parameters);

    static bool isModulation (uint16_t spaceId, uint16_t type) noexcept;

    // One for every note (no note id, port, channel or key) moves that parameter's offset at once; one that names
    // notes comes back as the note event the synthesiser plays at its sample. Nothing is taken from the event of a
    // parameter that is unknown, stepped, or not one a note follows, nor an amount that is not a number.
    std::optional<HostNoteEvent> take (const clap_event_header& header, int sampleOffset) noexcept;

    // The value the sound reads for the value set: with the modulation of every note added, within the range.
    float modulated (size_t index, float set) const noexcept
    {
        const float offset = offsets[index];
        if (offset == 0.0f) // most parameters: the value set, bit for bit
            return set;
        const auto& range = Parameters::all[index]->range;
        return std::clamp (set + offset, range.start, range.end);
    }

    // An amount within the range's width either way: any more moves every value to the same end.
    static float limited (const ParameterDescription& parameter, double amount) noexcept;

private:
    std::array<const juce::AudioProcessorParameter*, Parameters::all.size()> ours {};
    std::array<clap_id, Parameters::all.size()> clapIds {};
    std::array<float, Parameters::all.size()> offsets {};

    std::optional<size_t> indexOf (const clap_event_param_mod& event) const noexcept;
};
} // namespace borstenspiel
