#pragma once

#include <array>
#include <cstdint>

// One playable call over a decoded recording. Filled once when the processor is built, read by the voices.
struct CallSample
{
    const float* data = nullptr; // channel 0 of a decoded recording, owned by the processor
    int32_t numSamples = 0;
    float sampleRate = 48000.0f;
    float rootHz = 261.63f; // the pitch the recording has at its own rate
    float loopStartSeconds = 0.0f;
    float loopEndSeconds = 0.0f;

    bool isPlayable() const noexcept { return data != nullptr && numSamples > 0; }
};

// The per-block snapshot the processor writes and every voice reads. Plain data, no behaviour.
struct VoiceSettings
{
    int32_t call = 0; // 0 by key, 1 grunt, 2 oink, 3 squeal
    float spike = 0.6f;
    float age = 0.0f;
    float rough = 0.35f;
    float snout = 0.5f;
    float breath = 0.0f;
    float release = 0.18f; // seconds
    float tune = 0.7f;
    float modWheel = 0.0f; // controller 1 / 127
    bool useRecordings = false;
    std::array<CallSample, 3> calls {}; // grunt, oink, squeal
};
