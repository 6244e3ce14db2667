#pragma once

#include "engine/DecodedRecording.h"
#include "voice/VoiceSettings.h"

#include <array>
#include <cstddef>

namespace borstenspiel
{
// The recorded pig's two recordings, decoded, and the three calls it loops over them: the grunt and the oink over
// the grunt recording, the squeal over its own. Read-only once built, so one copy serves every processor.
class CallRecordings
{
public:
    // Where one recording's encoded bytes lie.
    struct Bytes
    {
        const void* data;
        size_t size;
    };

    // Both recordings or none: a call set with one recording missing would play some calls real and others
    // synthetic, so a note's sound would depend on which call it happens to be. Without them every call is as a
    // CallSample starts out, not playable.
    CallRecordings (Bytes grunt, Bytes squeal);

    // The embedded recordings, decoded once, by whichever thread asks first, and shared by every processor for the
    // rest of the program's life.
    static const CallRecordings& embedded();

    // Grunt, oink and squeal, as VoiceSettings::calls holds them.
    const std::array<CallSample, 3>& calls() const noexcept { return callSamples; }

private:
    DecodedRecording grunt, squeal;
    std::array<CallSample, 3> callSamples {};

    JUCE_DECLARE_NON_COPYABLE (CallRecordings) // the calls point into the recordings
};
} // namespace borstenspiel
