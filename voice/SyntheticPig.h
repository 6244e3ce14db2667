#pragma once

#include "voice/VoiceCore.h"

// The synthetic source-filter pig. Its call shape, breathing and output chain run; the glottal source
// and the formant bank that give it a voice are not attached yet, so its notes are silent.
struct SyntheticPig
{
    VoiceCore core;
    int32_t callType = 2; // 1 grunt, 2 oink, 3 squeal
    float noteTime = 0.0f;
    float releaseProgress = 0.0f; // 0 at note start, towards 1 during release

    void startNote (const NoteStart& start) noexcept
    {
        core.beginNote (start);
        callType = start.callType;
        noteTime = 0.0f;
        releaseProgress = 0.0f;
        core.burstLength = nextBurstLength (core.parameters.breath, core.random);
        updateControls (true);
    }

    void updateControls (bool initial = false) noexcept
    {
        if (! initial)
        {
            noteTime += core.controlStepSeconds();
            core.advanceBursts (VoiceCore::BurstOrder::synthetic);
        }
        core.updateGate();

        const auto& p = core.parameters;
        const float roughDrive = callType == 3 ? 4.0f : 2.5f;
        core.setDrive (1.0f + roughDrive * p.rough + core.velocity * p.spike);
        core.updateEnvelope (0.02f);
    }

    float nextSample() noexcept
    {
        const float raw = 0.0f;
        const float s = core.finishSample (raw, 1.0f);
        if (core.releasing)
            releaseProgress += (1.0f - releaseProgress) * (1.0f - core.releaseFactor);
        return s;
    }
};
