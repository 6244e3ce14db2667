#pragma once

#include "engine/EndedNotes.h"
#include "engine/HostNoteEvents.h"
#include "voice/KeyPitches.h"

#include <clap/events.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace borstenspiel
{
// What the instrument takes from a CLAP host's own note dialect, and tells it back.
namespace ClapNotes
{
// Whether the event is a note start, stop, choke or note expression, which the instrument plays itself (with
// the host's note ids); everything else the CLAP bridge turns into MIDI and parameter changes as before.
bool isOwnNoteEvent (uint16_t spaceId, uint16_t type) noexcept;

// The event as the synthesiser plays it, its time counted from the block the bridge renders next; nothing for
// an event that is not a note event, or an expression the instrument does not follow (pan, vibrato and the
// host's "expression", which a pig has no use for).
std::optional<HostNoteEvent> toHostNoteEvent (const clap_event_header& event, int sampleOffset) noexcept;

// The CLAP_EVENT_NOTE_END that tells the host a note has ended, naming it as the host started it, at its sample
// in the host's block (the processor's block starts sampleOffset samples into it).
clap_event_note noteEnd (const EndedNote& ended, int sampleOffset) noexcept;

// The names hosts show for the keys in a tuning: for every key that sounds, the note it sounds nearest to and
// how far from it in cents ("D4 +4 ct", "C#4 -14 ct", just "E4" when within half a cent). None in standard
// tuning, where every key sounds its own name.
std::vector<std::pair<int, std::string>> keyNames (const KeyPitches& pitches, bool standard);
} // namespace ClapNotes
} // namespace borstenspiel
