#pragma once

#include "render/Performance.h"

namespace borstenspiel
{
// A standard MIDI file as a performance: all tracks merged, ticks turned into seconds with the file's own
// tempo map. Meta events (tempo, names, end of track) are left out; they are nothing an instrument hears.
namespace MidiFileInput
{
// Throws RenderError when the file is missing, unreadable or not a standard MIDI file.
Performance read (const juce::File& file);
} // namespace MidiFileInput
} // namespace borstenspiel
