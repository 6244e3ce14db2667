#pragma once

#include "voice/PigVoiceFrame.h"

#include <cmath>

namespace borstenspiel
{
// A plain sine at the note's pitch, plugged into the voice frame like the pig models are, so the frame's
// envelope, breathing, placement and life cycle can be measured on audio.
struct ToneModel
{
    VoiceCore core;
    Call call = Call::byKey;
    const CallSample* callSample = nullptr;
    double phase = 0.0;
    double increment = 0.0;

    void startNote (const NoteStart& start) noexcept
    {
        core.beginNote (start);
        call = start.call;
        callSample = start.callSample;
        phase = 0.0;
        core.burstLength = nextBurstLength (core.parameters.breath, core.random);
        updateControls();
    }

    void updateControls() noexcept
    {
        core.advanceBursts (VoiceCore::BurstOrder::recorded);
        core.updateGate();
        core.setDrive (1.0f);
        core.updateEnvelope (0.05f);
        increment = 440.0 * std::pow (2.0, (core.note + core.heard.bend - 69.0) / 12.0) / core.sampleRate;
    }

    int renderRun (float* out, int n) noexcept { return renderSampleBySample (*this, out, n); }

    float nextSample() noexcept
    {
        phase += increment;
        phase -= std::floor (phase);
        return core.finishSample ((float) std::sin (2.0 * 3.141592653589793 * phase), 1.0f);
    }
};

using ToneVoice = PigVoiceFrame<ToneModel, ToneModel>;
} // namespace borstenspiel
