#pragma once

#include "render/Performance.h"

namespace borstenspiel
{
// The phrase rendered when no MIDI file is given: grunts low on the keyboard, oinks in the middle, squeals at
// the top, a stretch of it breathy, about nine and a half seconds in all.
namespace DemoPhrase
{
// The breathy stretch sets "breath" and afterwards returns it to the given steady value.
Performance create (float steadyBreath);
} // namespace DemoPhrase
} // namespace borstenspiel
