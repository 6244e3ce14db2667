#pragma once

#include "voice/Call.h"
#include "voice/KeyPitches.h"
#include "voice/PlayingStyle.h"

#include <array>
#include <cstdint>

namespace borstenspiel
{
// One playable call over a decoded recording. Filled once when the processor is built, read by the voices.
struct CallSample
{
    const float* data = nullptr; // channel 0 of a decoded recording, kept while the processor lives
    int32_t numSamples = 0;
    float sampleRate = 48000.0f;
    float rootHz = 261.63f; // the pitch the recording has at its own rate
    float loopStartSeconds = 0.0f;
    float loopEndSeconds = 0.0f;

    bool isPlayable() const noexcept { return data != nullptr && numSamples > 0; }
};

// The natural style's takes of one call: whole calls, each played once from start to end.
struct CallTakes
{
    const CallSample* takes = nullptr;
    int32_t count = 0;
};

class NoteVariety;

// The values of the instrument's parameters as the sound reads them, in their own units. The processor fills
// it from its parameters every block; a sounding note follows it whole.
struct SoundParameters
{
    Call call {};
    bool useRecordings {};
    PlayingStyle style {};
    float tune {}, spike {}, age {}, rough {}, snout {}, breath {};
    float release {}; // seconds
    float stall {};
    float gain {}; // decibels
    float vary {}; // how much each call differs from the last: 0 none, 1 the most
    // What a note plays beyond the output level (which the processor applies to all of them), in decibels: 0 but
    // where a host modulates the level of that note alone.
    float noteLevel {};
};

// The per-block snapshot the processor writes and every voice reads: the parameters, the mod wheel, the
// recordings and the tuning. Plain data, no behaviour.
struct VoiceSettings : SoundParameters
{
    float modWheel = 0.0f;                  // controller 1 / 127
    std::array<CallSample, 3> calls {};     // grunt, oink, squeal
    const KeyPitches* keyPitches = nullptr; // the tuning new notes start in; none: 12-tone equal temperament
    std::array<CallTakes, 3> takes {};      // the natural style's: grunt, oink, squeal
    NoteVariety* variety = nullptr;         // what the notes share so that none sounds like the last; none: all alike
};
} // namespace borstenspiel
