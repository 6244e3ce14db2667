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
// The same from the bytes of a file; name stands for the file in messages.
Performance read (juce::InputStream& stream, const juce::String& name);
} // namespace MidiFileInput
} // namespace borstenspiel
