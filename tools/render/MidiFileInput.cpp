#include "render/MidiFileInput.h"

#include "render/RenderError.h"

#include <algorithm>

namespace borstenspiel
{
namespace MidiFileInput
{
namespace
{
// The file's time division gives a tick a length: some ticks per quarter note, or frames of some subframes. The
// framework divides by it, and leaves the times in ticks when it is 0.
bool ticksHaveALength (short timeFormat)
{
    return timeFormat > 0 || (timeFormat < 0 && (timeFormat & 0xff) != 0);
}

// A message as MIDI sends it, its data bytes below 0x80. The framework reads a message cut short by the next
// status byte as if that were its data: notes and velocities beyond 127.
bool isWhole (const juce::MidiMessage& message)
{
    if (message.isSysEx() || message.isMetaEvent())
        return true;
    const auto* bytes = message.getRawData();
    return std::all_of (bytes + 1, bytes + message.getRawDataSize(), [] (juce::uint8 b) { return b < 0x80; });
}
} // namespace

Performance read (const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        throw RenderError ("cannot read the MIDI file " + name + ": " +
                           (file.isDirectory() ? "it is a folder" : "there is no such file"));

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        throw RenderError ("cannot read the MIDI file " + name + ": " + stream.getStatus().getErrorMessage());

    return read (stream, name);
}

Performance read (juce::InputStream& stream, const juce::String& name)
{
    const auto notStandard = [&name] { return RenderError (name + " is not a standard MIDI file"); };
    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream) || ! ticksHaveALength (midiFile.getTimeFormat()))
        throw notStandard();
    midiFile.convertTimestampTicksToSeconds();

    Performance performance;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack (t))
        {
            if (! isWhole (event->message))
                throw notStandard();
            if (! event->message.isMetaEvent())
                performance.midi.addEvent (event->message);
        }

    performance.midi.updateMatchedPairs();
    return performance;
}
} // namespace MidiFileInput
} // namespace borstenspiel
