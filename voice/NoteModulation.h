#pragma once

#include "voice/VoiceSettings.h"

#include <algorithm>
#include <array>

namespace borstenspiel
{
// What a host's modulation adds to the knobs for one sounding note alone, each in the knob's own units with the sum
// held within the knob's range, and a level of the note's own. A note starts without any; the note's knobs glide
// to what it makes of them as they glide to any move of the knobs themselves.
class NoteModulation
{
public:
    static constexpr int capacity = 9; // every continuous knob a note follows

    void clear() noexcept
    {
        count = 0;
        levelSet = false;
    }

    bool empty() const noexcept { return count == 0 && ! levelSet; }

    // Adds offset to the knob from now on, in place of what was added to it before; the sum stays within
    // [lowest, highest].
    void setKnob (float SoundParameters::*knob, float offset, float lowest, float highest) noexcept
    {
        int i = 0;
        while (i < count && entries[(size_t) i].knob != knob)
            ++i;
        if (i == count)
        {
            if (count == capacity)
                return;
            ++count;
        }
        entries[(size_t) i] = { knob, offset, lowest, highest };
    }

    // Adds decibels to the output level for this note: the sum stays within [lowest, highest], and the note plays
    // what it adds beyond the output level, which the instrument applies to every note.
    void setLevel (float decibels, float lowest, float highest) noexcept
    {
        level = { nullptr, decibels, lowest, highest };
        levelSet = true;
    }

    // The knobs as set, with this note's modulation added.
    void applyTo (SoundParameters& set) const noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& e = entries[(size_t) i];
            set.*e.knob = std::clamp (set.*e.knob + e.offset, e.lowest, e.highest);
        }
        if (levelSet)
            set.noteLevel = std::clamp (set.gain + level.offset, level.lowest, level.highest) - set.gain;
    }

private:
    struct Entry
    {
        float SoundParameters::*knob = nullptr;
        float offset = 0.0f, lowest = 0.0f, highest = 0.0f;
    };
    std::array<Entry, (size_t) capacity> entries {};
    int count = 0;
    Entry level;
    bool levelSet = false;
};
} // namespace borstenspiel
