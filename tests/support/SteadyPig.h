#pragma once

#include "support/Render.h"

namespace borstenspiel
{
// Which pig plays: the synthetic voice model or the recordings.
enum class Source
{
    synthetic,
    recorded
};

// A steady grunt: no roughness, breath or room, so that the pitch is the key's and the call's contour alone (a
// grunt falls onto the note and then holds it).
inline void steady (BorstenspielProcessor& p, Source source)
{
    setParameter (p, "source", source == Source::recorded ? 1.0f : 0.0f);
    setParameter (p, "tune", 1.0f);
    setParameter (p, "rough", 0.0f);
    setParameter (p, "breath", 0.0f);
    setParameter (p, "stall", 0.0f);
    setParameter (p, "call", 1.0f);
}
} // namespace borstenspiel
