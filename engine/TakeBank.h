#pragma once

#include "engine/DecodedRecording.h"
#include "voice/Call.h"
#include "voice/VoiceSettings.h"

#include <array>
#include <cstddef>
#include <vector>

namespace borstenspiel
{
// The natural style's takes, decoded: whole pig calls, several of each call, so that repeated notes differ. Read-only
// once built, so one bank serves every processor.
class TakeBank
{
public:
    // One take as it is stored: its encoded bytes, the call it serves and its pitch centre.
    struct EncodedTake
    {
        const void* data;
        size_t size;
        Call call;    // grunt, oink or squeal
        float rootHz; // the pitch the take has at its own rate
    };

    // The embedded takes, in the order each call's takes keep in the bank.
    static const std::vector<EncodedTake>& embeddedTakes();

    // The bank of the embedded takes, decoded once, by whichever thread asks first, and shared by every processor
    // for the rest of the program's life.
    static const TakeBank& shared();

    // Decodes the given takes. One that does not decode, or decodes to no samples, is left out and the others stay;
    // a call none of whose takes decode has none.
    explicit TakeBank (const std::vector<EncodedTake>& encoded);

    // Each call's takes: grunt, oink and squeal, as VoiceSettings::takes holds them.
    const std::array<CallTakes, 3>& takes() const noexcept { return callTakes; }

private:
    std::vector<DecodedRecording> recordings;
    std::array<std::vector<CallSample>, 3> samples;
    std::array<CallTakes, 3> callTakes {};

    JUCE_DECLARE_NON_COPYABLE (TakeBank) // the takes point into the recordings
};
} // namespace borstenspiel
