#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace borstenspiel
{
// A note event in a host's own note dialect (CLAP's), beside MIDI: notes that carry an id of the host's, and
// the per-note expressions and parameter modulations the host sends them. Channels and keys count from 0 as the
// host numbers them; -1 in noteId, channel or key matches every note.
struct HostNoteEvent
{
    enum class Kind : uint8_t
    {
        start,
        stop,
        choke, // stops at once, without the release
        express,
        modulate // adds to a parameter for the notes it names
    };

    // What an expression event sets: tuning in semitones, pressure 0..1, brightness 0..1 (0.5 as played),
    // volume as a factor 0..4.
    enum class Expression : uint8_t
    {
        tuning,
        pressure,
        brightness,
        volume
    };

    Kind kind = Kind::start;
    Expression expression = Expression::tuning;
    int16_t port = -1; // the note port, which a note's end names again
    int time = 0;      // samples into the block
    int32_t noteId = -1;
    int16_t channel = -1, key = -1;
    double value = 0.0;    // the velocity 0..1 of a start or stop, the expression's value, the modulation's amount
    uint8_t parameter = 0; // the parameter a modulation adds to: its place in Parameters::all

    // Whether an event for these id, channel and key reaches a note started with these.
    bool matches (int32_t startedId, int startedChannel, int startedKey) const noexcept
    {
        return (noteId < 0 || noteId == startedId) && (channel < 0 || channel == startedChannel) &&
               (key < 0 || key == startedKey);
    }
};

// The host note events of one block, in time order, held until the block renders. Filled and emptied on the
// audio thread: a fixed array, nothing allocated. A host that sends more in one block than it holds loses the
// newest expressions and modulations first; starts and stops keep room of their own.
class HostNoteEvents
{
public:
    static constexpr int capacity = 2048;
    static constexpr int roomKeptForNotes = 256;

    // Takes the event if there is room; a time before the last event's is taken as the last event's.
    bool add (HostNoteEvent event) noexcept
    {
        const bool isExpression =
            event.kind == HostNoteEvent::Kind::express || event.kind == HostNoteEvent::Kind::modulate;
        if (count >= (isExpression ? capacity - roomKeptForNotes : capacity))
            return false;
        if (count > 0)
            event.time = std::max (event.time, events[(size_t) count - 1].time);
        events[(size_t) count++] = event;
        return true;
    }

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const HostNoteEvent* begin() const noexcept { return events.data(); }
    const HostNoteEvent* end() const noexcept { return events.data() + count; }
    void clear() noexcept { count = 0; }

private:
    std::array<HostNoteEvent, (size_t) capacity> events {};
    int count = 0;
};
} // namespace borstenspiel
