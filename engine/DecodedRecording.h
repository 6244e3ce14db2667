#pragma once

#include "voice/VoiceSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>

namespace borstenspiel
{
// An embedded recording as the voices read it: its first channel alone, its peak at nine tenths of full scale,
// so that every recording plays as loud whatever level it was stored at.
struct DecodedRecording
{
    juce::AudioBuffer<float> samples; // one channel
    double sampleRate = 0.0;          // 0 when the bytes did not decode

    // Decodes bytes in any of the given formats; bytes no format reads give no samples and no rate.
    static DecodedRecording decode (juce::AudioFormatManager& formats, const void* bytes, size_t size);

    // A call the voices play over these samples, at its pitch there and with its sustain loop (none: 0 and 0).
    CallSample asCall (float rootHz, float loopStartSeconds = 0.0f, float loopEndSeconds = 0.0f) const noexcept;
};
} // namespace borstenspiel
