#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace borstenspiel
{
// A note as the host started it: its id, note port, channel (from 0) and key, -1 where the host gave none. A
// note played as MIDI has no id and comes on the one note port, 0.
struct HostNoteAddress
{
    int32_t id = -1;
    int16_t port = -1, channel = -1, key = -1;
};

// A note that ended, and the sample of the block it ended in.
struct EndedNote
{
    HostNoteAddress note;
    int time = 0;
};

// The notes that ended in one block, in time order, until the host is told. Filled and emptied on the audio
// thread: a fixed array, nothing allocated. Every note ends once, so a block holds at most as many ends as notes
// start in it and voices sound into it; beyond the room kept here (more than the host's note events one block
// holds) the newest are lost.
class EndedNotes
{
public:
    static constexpr int capacity = 2048 + 64;

    void add (HostNoteAddress note, int time) noexcept
    {
        if (count >= capacity)
            return;
        // The voices tell their ends voice by voice after each stretch they render: later ones go further back.
        int i = count++;
        for (; i > 0 && ends[(std::size_t) i - 1].time > time; --i)
            ends[(std::size_t) i] = ends[(std::size_t) i - 1];
        ends[(std::size_t) i] = { note, time };
    }

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const EndedNote* begin() const noexcept { return ends.data(); }
    const EndedNote* end() const noexcept { return ends.data() + count; }
    void clear() noexcept { count = 0; }

private:
    std::array<EndedNote, (std::size_t) capacity> ends {};
    int count = 0;
};
} // namespace borstenspiel
