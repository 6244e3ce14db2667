#pragma once

#include "editor/PigStall.h"

namespace borstenspiel
{
// Drives the pig pen's timer by hand and reads its animation state.
struct PigStallInspector
{
    PigStall& stall;

    void tick() const { stall.timerCallback(); }
    void ticks (int count) const
    {
        for (int i = 0; i < count; ++i)
            tick();
    }
    float activity (int pen) const { return stall.activity[(size_t) pen]; }
    int lastNote (int pen) const { return stall.lastNote[(size_t) pen]; }
    int timerInterval() const { return stall.getTimerInterval(); }
};
} // namespace borstenspiel
