#pragma once

#include "voice/VoiceCore.h"

// The recorded pig: one of the three call recordings, re-pitched towards the key. Its breathing and output
// chain run; reading the recording into the chain is not attached yet, so its notes are silent.
struct RecordedPig
{
    VoiceCore core;
    const CallSample* callSample = nullptr;

    void startNote (const NoteStart& start) noexcept
    {
        core.beginNote (start);
        callSample = start.callSample;
        core.burstLength = nextBurstLength (core.parameters.breath, core.random);
        updateControls();
    }

    void updateControls() noexcept
    {
        core.advanceBursts (VoiceCore::BurstOrder::recorded);
        core.updateGate();

        const auto& p = core.parameters;
        core.setDrive (1.0f + 2.5f * p.rough + core.velocity * p.spike);
        core.updateEnvelope (0.05f);
    }

    int renderRun (float* out, int n) noexcept { return renderSampleBySample (*this, out, n); }

    float nextSample() noexcept
    {
        const float raw = 0.0f;
        return core.finishSample (raw, 1.0f);
    }
};
