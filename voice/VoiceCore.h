#pragma once

#include "voice/VoiceBlocks.h"
#include "voice/VoiceMaths.h"
#include "voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace borstenspiel
{
// Everything a sound model needs to begin a note.
struct NoteStart
{
    float sampleRate = 44100.0f;
    int32_t note = 60;
    float velocity = 1.0f; // already clamped to 0..1
    float bend = 0.0f;     // semitones
    float modWheel = 0.0f;
    SoundParameters parameters; // as the note starts; a sounding note follows them every block
    uint32_t seed = 0x9E3779B9u;
    Call call = Call::oink;                 // never byKey
    const CallSample* callSample = nullptr; // the recording, for the recorded model
};

// The state every sound model carries, and the parts of a call that do not depend on the model:
// breath bursts, the breath gate, the note envelope, level control, saturation and the DC blocker.
struct VoiceCore
{
    enum class BurstOrder
    {
        recorded, // bursts switched off, then started, then renewed
        synthetic // a burst that ran out is renewed first
    };

    SoundParameters parameters;
    Xorshift32 random;
    uint32_t seed = 0x9E3779B9u; // the seed this note started from
    float sampleRate = 44100.0f;
    int32_t note = 60;
    float velocity = 1.0f;
    float bend = 0.0f;
    float modWheel = 0.0f;
    bool active = false;
    bool releasing = false;
    float burstTime = 0.0f;
    float burstLength = 0.0f;
    float gate = 1.0f, gateTarget = 1.0f, gateCoefficient = 0.01f;
    float env = 0.0f, attackStep = 0.01f, releaseFactor = 0.999f;
    float drive = 1.0f, outGain = 1.0f;
    float power = 0.0f, powerCoef = 0.001f;
    float dcInput = 0.0f, dcOutput = 0.0f;
    int32_t controlCountdown = 0;
    float saturationNorm = 1.0f / std::tanh (1.0f); // 1 / tanh (drive), kept with drive

    static constexpr int controlInterval = 16;

    // Note data and the seed; the model decides when to draw the first burst length.
    void beginNote (const NoteStart& start) noexcept
    {
        sampleRate = start.sampleRate;
        note = start.note;
        velocity = start.velocity;
        bend = start.bend;
        modWheel = start.modWheel;
        parameters = start.parameters;
        seed = start.seed;
        random.state = start.seed;

        burstTime = 0.0f;
        gate = 1.0f;
        env = 0.0f;
        releasing = false;
        active = true;
        power = 0.25f;
        dcInput = dcOutput = 0.0f;
        controlCountdown = 0;
    }

    void followSettings (const VoiceSettings& s) noexcept
    {
        parameters = s;
        modWheel = s.modWheel;
    }

    float controlStepSeconds() const noexcept { return (float) controlInterval / sampleRate; }

    // Advances the burst clock by one control step. Returns true when a new burst begins.
    bool advanceBursts (BurstOrder order) noexcept
    {
        burstTime += controlStepSeconds();
        const float breath = parameters.breath;
        bool renewed = false;

        if (order == BurstOrder::recorded)
        {
            if (breath < 0.02f)
                burstLength = 0.0f;
            else if (burstLength <= 0.0f)
                burstLength = std::max (nextBurstLength (breath, random), burstTime + 0.05f);
            else if (burstTime >= burstLength && ! releasing)
                renewed = renewBurst();
        }
        else
        {
            if (burstLength > 0.0f && burstTime >= burstLength && ! releasing)
                renewed = renewBurst();
            if (burstLength <= 0.0f && breath >= 0.02f)
                burstLength = std::max (nextBurstLength (breath, random), burstTime + 0.05f);
            if (breath < 0.02f)
                burstLength = 0.0f;
        }
        return renewed;
    }

    // Each burst sounds for its first 82 % and breathes in for the rest; a released note opens the gate.
    void updateGate() noexcept
    {
        const bool breathingIn = burstLength > 0.0f && burstTime > 0.82f * burstLength && ! releasing;
        gateTarget = breathingIn ? 0.0f : 1.0f;
        if (sampleRate != gateRate) // depends on the rate alone
        {
            gateRate = sampleRate;
            gateCoefficient = 1.0f - std::exp (-1.0f / (sampleRate * 0.012f));
        }
    }

    // Attack, release, velocity gain and level-control smoothing from the current knobs.
    void updateEnvelope (float levelTimeSeconds) noexcept
    {
        attackStep = 1.0f / ((0.012f - 0.009f * parameters.spike) * sampleRate);
        if (parameters.release != releaseTime || sampleRate != releaseRate) // the knob rarely moves
        {
            releaseTime = parameters.release;
            releaseRate = sampleRate;
            releaseFactor = std::exp (-1.0f / (std::max (parameters.release / 3.0f, 0.005f) * sampleRate));
        }
        outGain = 0.35f + 0.65f * velocity * velocity;
        if (sampleRate != powerRate || levelTimeSeconds != powerTime) // depends on the rate and the model alone
        {
            powerRate = sampleRate;
            powerTime = levelTimeSeconds;
            powerCoef = 1.0f - std::exp (-1.0f / (levelTimeSeconds * sampleRate));
        }
    }

    template<class Maths = PlainVoiceMaths>
    void setDrive (float newDrive) noexcept
    {
        drive = newDrive;
        saturationNorm = 1.0f / Maths::tanh (newDrive);
    }

    // The common output chain for one raw model sample x with the model's pre-saturation factor m.
    template<class Maths = FastVoiceMaths>
    float finishSample (float x, float m) noexcept
    {
        return finish<Maths> (power, env, gate, dcInput, dcOutput, active, x, m);
    }

    // The same on state held elsewhere: a model rendering a run of samples keeps what changes from sample to
    // sample in locals, where the compiler can hold it in registers. The coefficients stay as the last
    // control step set them.
    template<class Maths = FastVoiceMaths>
    float finish (float& levelPower, float& envelope, float& gateLevel, float& dcIn, float& dcOut, bool& sounding,
                  float x, float m) const noexcept
    {
        levelPower += (x * x - levelPower) * powerCoef;
        const float levelGain = std::min (std::max (0.5f / std::sqrt (levelPower + 1.0e-9f), 0.3f), 5.0f);
        const float y = Maths::tanh (m * x * levelGain * drive) * saturationNorm;

        if (releasing)
        {
            envelope *= releaseFactor;
            if (envelope < 1.0e-4f)
                sounding = false; // this sample still sounds
        }
        else
        {
            envelope = std::min (envelope + attackStep, 1.0f);
        }

        gateLevel += (gateTarget - gateLevel) * gateCoefficient;

        const float o = y * envelope * gateLevel * outGain;
        const float s = o - dcIn + 0.9985f * dcOut;
        dcIn = o;
        dcOut = s;
        return s;
    }

    // The output chain over a run of raw samples, factor (i) giving each one's pre-saturation factor; after
    // each sample afterEach () runs. Stops after the sample in which the note ends and returns how many were
    // written. The state that changes from sample to sample is held in locals for the run.
    template<class Maths, class Factor, class AfterEach>
    int finishRun (const float* raw, Factor&& factor, float* out, int n, AfterEach&& afterEach) noexcept
    {
        float levelPower = power, envelope = env, gateLevel = gate, dcIn = dcInput, dcOut = dcOutput;
        bool sounding = active;
        int produced = 0;
        while (produced < n)
        {
            out[produced] = finish<Maths> (levelPower, envelope, gateLevel, dcIn, dcOut, sounding, raw[produced],
                                           factor (produced));
            ++produced;
            afterEach();
            if (! sounding)
                break; // the note has ended; what the model ran ahead no longer matters
        }
        power = levelPower;
        env = envelope;
        gate = gateLevel;
        dcInput = dcIn;
        dcOutput = dcOut;
        active = sounding;
        return produced;
    }

private:
    // What the cached coefficients were made for.
    float gateRate = 0.0f, powerRate = 0.0f, powerTime = 0.0f, releaseTime = -1.0f, releaseRate = 0.0f;

    bool renewBurst() noexcept
    {
        burstTime = 0.0f;
        burstLength = nextBurstLength (parameters.breath, random);
        return true;
    }
};

// A run of samples from a model's nextSample(), stopping after the sample in which the note ended.
template<class Model>
int renderSampleBySample (Model& model, float* out, int n) noexcept
{
    int produced = 0;
    while (produced < n)
    {
        out[produced++] = model.nextSample();
        if (! model.core.active)
            break;
    }
    return produced;
}
} // namespace borstenspiel
