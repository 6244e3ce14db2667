// MIDI files of any bytes, as the renderer reads them: a performance whose times the renderer can play, or its
// one message why not.

#include "FuzzExpect.h"
#include "render/MidiFileInput.h"
#include "render/RenderError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace borstenspiel;

namespace
{
void checkPerformance (const Performance& performance)
{
    const auto& midi = performance.midi;
    double previous = 0.0;
    for (int i = 0; i < midi.getNumEvents(); ++i)
    {
        const auto& event = *midi.getEventPointer (i);
        const auto seconds = event.message.getTimeStamp();
        fuzzExpect (! event.message.isMetaEvent(), "a performance holds no meta events");
        const auto* bytes = event.message.getRawData();
        for (int b = 1; b < event.message.getRawDataSize() && ! event.message.isSysEx(); ++b)
            fuzzExpect (bytes[b] < 0x80, "a message's data bytes are below 0x80, its notes and values within 127");
        fuzzExpect (std::isfinite (seconds) && seconds >= 0.0, "every event has a time the renderer can reach");
        fuzzExpect (seconds >= previous, "events are in order of time");
        previous = seconds;

        if (event.message.isNoteOn() && event.noteOffObject != nullptr)
        {
            const auto& off = event.noteOffObject->message;
            fuzzExpect (off.isNoteOff() && off.getChannel() == event.message.getChannel() &&
                            off.getNoteNumber() == event.message.getNoteNumber() && off.getTimeStamp() >= seconds,
                        "a note ends after it begins, on its own key and channel");
        }
    }
    fuzzExpect (std::isfinite (performance.lastEventSeconds()), "a performance ends");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream bytes (data, size, false);
    try
    {
        checkPerformance (MidiFileInput::read (bytes, "fuzz.mid"));
    }
    catch (const RenderError& error)
    {
        fuzzExpect (std::string (error.what()) == "fuzz.mid is not a standard MIDI file",
                    "a file that does not read is called no standard MIDI file");
    }
    return 0;
}
