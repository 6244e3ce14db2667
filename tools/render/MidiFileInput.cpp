#include "render/MidiFileInput.h"

#include "render/RenderError.h"

namespace borstenspiel
{
namespace MidiFileInput
{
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
    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream))
        throw RenderError (name + " is not a standard MIDI file");
    midiFile.convertTimestampTicksToSeconds();

    Performance performance;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* event : *midiFile.getTrack (t))
            if (! event->message.isMetaEvent())
                performance.midi.addEvent (event->message);

    performance.midi.updateMatchedPairs();
    return performance;
}
} // namespace MidiFileInput
} // namespace borstenspiel
