#include "engine/ParameterModulation.h"

#include <clap-juce-extensions/clap-juce-extensions.h>

#include <cmath>

namespace borstenspiel
{
ParameterModulation::ParameterModulation (juce::AudioProcessorValueTreeState& parameters)
{
    for (size_t i = 0; i < Parameters::all.size(); ++i)
    {
        ours[i] = parameters.getParameter (Parameters::all[i]->id);
        // As the CLAP bridge numbers the parameters for the host: by the hash of their IDs.
        clapIds[i] = (clap_id) juce::String (Parameters::all[i]->id).hashCode();
    }
}

bool ParameterModulation::isModulation (uint16_t spaceId, uint16_t type) noexcept
{
    return spaceId == CLAP_CORE_EVENT_SPACE_ID && type == CLAP_EVENT_PARAM_MOD;
}

float ParameterModulation::limited (const ParameterDescription& parameter, double amount) noexcept
{
    const double width = (double) parameter.range.end - (double) parameter.range.start;
    return (float) std::clamp (amount, -width, width);
}

// By the cookie the bridge gave the host, or, from a host that keeps none, by the id.
std::optional<size_t> ParameterModulation::indexOf (const clap_event_param_mod& event) const noexcept
{
    if (const auto* variant = static_cast<const JUCEParameterVariant*> (event.cookie))
        for (size_t i = 0; i < ours.size(); ++i)
            if (variant->processorParam == ours[i])
                return i;
    for (size_t i = 0; i < clapIds.size(); ++i)
        if (event.param_id == clapIds[i])
            return i;
    return std::nullopt;
}

std::optional<HostNoteEvent> ParameterModulation::take (const clap_event_header& header, int sampleOffset) noexcept
{
    if (! isModulation (header.space_id, header.type) || header.size < sizeof (clap_event_param_mod))
        return std::nullopt;
    const auto& event = reinterpret_cast<const clap_event_param_mod&> (header);
    const auto index = indexOf (event);
    if (! index || std::isnan (event.amount))
        return std::nullopt;
    const auto& parameter = *Parameters::all[*index];
    if (parameter.isChoice())
        return std::nullopt;

    const float amount = limited (parameter, event.amount);
    const bool everyNote = event.note_id < 0 && event.port_index < 0 && event.channel < 0 && event.key < 0;
    if (everyNote)
    {
        offsets[*index] = amount;
        return std::nullopt;
    }
    if (! parameter.perNote)
        return std::nullopt;

    HostNoteEvent note;
    note.kind = HostNoteEvent::Kind::modulate;
    note.time = (int) header.time - sampleOffset;
    note.noteId = event.note_id;
    note.port = event.port_index;
    note.channel = event.channel;
    note.key = event.key;
    note.value = amount;
    note.parameter = (uint8_t) *index;
    return note;
}
} // namespace borstenspiel
