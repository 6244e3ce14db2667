#include "engine/ClapNotes.h"

#include <algorithm>
#include <cmath>

namespace borstenspiel::ClapNotes
{
bool isOwnNoteEvent (uint16_t spaceId, uint16_t type) noexcept
{
    return spaceId == CLAP_CORE_EVENT_SPACE_ID && (type == CLAP_EVENT_NOTE_ON || type == CLAP_EVENT_NOTE_OFF ||
                                                   type == CLAP_EVENT_NOTE_CHOKE || type == CLAP_EVENT_NOTE_EXPRESSION);
}

namespace
{
std::optional<HostNoteEvent::Expression> expressionFollowed (clap_note_expression id) noexcept
{
    switch (id)
    {
        case CLAP_NOTE_EXPRESSION_TUNING:
            return HostNoteEvent::Expression::tuning;
        case CLAP_NOTE_EXPRESSION_PRESSURE:
            return HostNoteEvent::Expression::pressure;
        case CLAP_NOTE_EXPRESSION_BRIGHTNESS:
            return HostNoteEvent::Expression::brightness;
        case CLAP_NOTE_EXPRESSION_VOLUME:
            return HostNoteEvent::Expression::volume;
        default:
            return std::nullopt;
    }
}
} // namespace

std::optional<HostNoteEvent> toHostNoteEvent (const clap_event_header& header, int sampleOffset) noexcept
{
    if (! isOwnNoteEvent (header.space_id, header.type))
        return std::nullopt;

    HostNoteEvent event;
    event.time = (int) header.time - sampleOffset;
    if (header.type == CLAP_EVENT_NOTE_EXPRESSION)
    {
        if (header.size < sizeof (clap_event_note_expression))
            return std::nullopt;
        const auto& expression = reinterpret_cast<const clap_event_note_expression&> (header);
        const auto followed = expressionFollowed (expression.expression_id);
        if (! followed)
            return std::nullopt;
        event.kind = HostNoteEvent::Kind::express;
        event.expression = *followed;
        event.noteId = expression.note_id;
        event.port = expression.port_index;
        event.channel = expression.channel;
        event.key = expression.key;
        event.value = expression.value;
        return event;
    }

    if (header.size < sizeof (clap_event_note))
        return std::nullopt;
    const auto& note = reinterpret_cast<const clap_event_note&> (header);
    event.kind = header.type == CLAP_EVENT_NOTE_ON    ? HostNoteEvent::Kind::start
                 : header.type == CLAP_EVENT_NOTE_OFF ? HostNoteEvent::Kind::stop
                                                      : HostNoteEvent::Kind::choke;
    event.noteId = note.note_id;
    event.port = note.port_index;
    event.channel = note.channel;
    event.key = note.key;
    event.value = note.velocity;
    return event;
}

clap_event_note noteEnd (const EndedNote& ended, int sampleOffset) noexcept
{
    clap_event_note event {};
    event.header.size = sizeof (clap_event_note);
    event.header.time = (uint32_t) std::max (ended.time + sampleOffset, 0);
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_NOTE_END;
    event.header.flags = 0;
    event.note_id = ended.note.id;
    event.port_index = ended.note.port;
    event.channel = ended.note.channel;
    event.key = ended.note.key;
    event.velocity = 0.0;
    return event;
}

std::vector<std::pair<int, std::string>> keyNames (const KeyPitches& pitches, bool standard)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    std::vector<std::pair<int, std::string>> named;
    if (standard)
        return named;
    for (int key = 0; key < KeyPitches::keyCount; ++key)
    {
        if (! pitches.sounds (key))
            continue;
        const double pitch = pitches.pitchOf (key);
        const int nearest = (int) std::lround (pitch);
        const int cents = (int) std::lround (100.0 * (pitch - nearest));
        // Octaves as the window counts them: key 60 is C4.
        const int octave = (nearest >= 0 ? nearest / 12 : (nearest - 11) / 12) - 1;
        std::string name = std::string (names[((nearest % 12) + 12) % 12]) + std::to_string (octave);
        if (cents != 0)
            name += (cents > 0 ? " +" : " ") + std::to_string (cents) + " ct";
        named.emplace_back (key, std::move (name));
    }
    return named;
}
} // namespace borstenspiel::ClapNotes
