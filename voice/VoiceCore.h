#pragma once

#include "voice/KnobGlide.h"
#include "voice/NoteExpression.h"
#include "voice/NoteVariety.h"
#include "voice/VoiceBlocks.h"
#include "voice/VoiceMaths.h"
#include "voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace borstenspiel
{
// Everything a sound model needs to begin a note.
struct NoteStart
{
    float sampleRate = 44100.0f;
    int32_t note = 60;
    float pitch = 60.0f;       // the key as its tuning sounds it: 69 + 12 log2 (f / 440 Hz)
    float velocity = 1.0f;     // already clamped to 0..1
    NoteExpression expression; // as the note starts: bend, pressure, timbre
    float modWheel = 0.0f;
    SoundParameters parameters; // as the note starts; a sounding note follows them every block
    uint32_t seed = 0x9E3779B9u;
    Call call = Call::oink;                 // never byKey
    const CallSample* callSample = nullptr; // the recording, for the recorded model: a take in the natural style
    bool natural = false;                   // one whole call, played once
    NoteVariation variation;                // how this note differs from the last
};

// The end of every call whatever model makes it: level control, saturation, the note envelope, the breath
// gate and a DC blocker, for one voice (V = float) or several side by side.
template<class V>
struct OutputChain
{
    using Mask = MaskOf<V>;

    // What the last control step set.
    V powerCoef = 0.001f, drive = 1.0f, saturationNorm = 1.0f / std::tanh (1.0f); // 1 / tanh (drive)
    V attackStep = 0.01f, releaseFactor = 0.999f, gateTarget = 1.0f, gateCoefficient = 0.01f, outGain = 1.0f;
    // What changes from sample to sample.
    V power = 0.0f, envelope = 0.0f, gate = 1.0f, dcIn = 0.0f, dcOut = 0.0f;

    // The finished sample for one raw model sample x with the model's pre-saturation factor m. A releasing
    // note stops sounding in the sample its envelope falls below -80 dB (that sample still sounds).
    template<class Maths>
    V next (V x, V m, Mask releasing, Mask& sounding) noexcept
    {
        const V y = saturated<Maths> (x, m);
        const V released = envelope * releaseFactor;
        const V attacked = smaller (envelope + attackStep, V (1.0f));
        envelope = select (releasing, released, attacked);
        sounding = sounding & ! (releasing & (released < V (1.0e-4f)));
        return gated (y);
    }

    // The same for notes that are all held: their envelopes only rise, and they sound on.
    template<class Maths>
    V nextHeld (V x, V m) noexcept
    {
        const V y = saturated<Maths> (x, m);
        envelope = smaller (envelope + attackStep, V (1.0f));
        return gated (y);
    }

    // Calls f (mine, theirs) for every value a control step sets, then for every value that changes from
    // sample to sample: the one list by which voices' chains are gathered into lanes and back.
    template<class Chain, class Other, class F>
    static void forEachCoefficient (Chain& a, Other& b, F&& f) noexcept
    {
        f (a.powerCoef, b.powerCoef);
        f (a.drive, b.drive);
        f (a.saturationNorm, b.saturationNorm);
        f (a.attackStep, b.attackStep);
        f (a.releaseFactor, b.releaseFactor);
        f (a.gateTarget, b.gateTarget);
        f (a.gateCoefficient, b.gateCoefficient);
        f (a.outGain, b.outGain);
    }
    template<class Chain, class Other, class F>
    static void forEachStateValue (Chain& a, Other& b, F&& f) noexcept
    {
        f (a.power, b.power);
        f (a.envelope, b.envelope);
        f (a.gate, b.gate);
        f (a.dcIn, b.dcIn);
        f (a.dcOut, b.dcOut);
    }

private:
    // Level control and saturation.
    template<class Maths>
    V saturated (V x, V m) noexcept
    {
        power += (x * x - power) * powerCoef;
        const V levelGain = smaller (larger (V (0.5f) / squareRoot (power + 1.0e-9f), V (0.3f)), V (5.0f));
        return Maths::tanh (m * x * levelGain * drive) * saturationNorm;
    }

    // The envelope as it stands, the breath gate and the DC blocker.
    V gated (V y) noexcept
    {
        gate += (gateTarget - gate) * gateCoefficient;
        const V o = y * envelope * gate * outGain;
        const V s = o - dcIn + V (0.9985f) * dcOut;
        dcIn = o;
        dcOut = s;
        return s;
    }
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
    int32_t note = 60;   // the key: what the call, the timbre and the placement follow
    float pitch = 60.0f; // what the key sounds in its tuning
    float velocity = 1.0f;
    // How the note is played, and what the sound follows: the bend at once (the models glide their pitch), the
    // rest as the control steps glide it towards what is played.
    NoteExpression played, heard;
    float modWheel = 0.0f;
    bool active = false;
    bool releasing = false;
    float burstTime = 0.0f;
    float burstLength = 0.0f;
    float openGate = 1.0f; // where the breath gate goes while the note does not breathe in
    OutputChain<float> output;
    int32_t controlCountdown = 0;
    bool natural = false;
    NoteVariation variation;

    static constexpr int controlInterval = 16;

    // Note data and the seed; the model decides when to draw the first burst length.
    void beginNote (const NoteStart& start) noexcept
    {
        sampleRate = start.sampleRate;
        note = start.note;
        pitch = start.pitch;
        velocity = start.velocity;
        played = heard = start.expression; // a note starts as it is played
        followExpression();
        modWheel = start.modWheel;
        knobs.start (parameters, start.parameters);
        seed = start.seed;
        random.state = start.seed;
        natural = start.natural;
        variation = start.variation;

        burstTime = 0.0f;
        output.gate = 1.0f;
        output.envelope = 0.0f;
        releasing = false;
        active = true;
        output.power = 0.25f;
        output.dcIn = output.dcOut = 0.0f;
        controlCountdown = 0;
    }

    // The knobs as set now: a continuous one that moved glides there from the next control step on.
    void followSettings (const VoiceSettings& s) noexcept { followSettings (s, s.modWheel); }

    // The same with knobs of the note's own (the settings with what a host modulates on this note alone).
    void followSettings (const SoundParameters& set, float wheel) noexcept
    {
        if (sampleRate != knobRate) // depends on the rate alone
        {
            knobRate = sampleRate;
            knobSteps = KnobGlide::stepsAt (sampleRate, controlInterval);
        }
        knobs.follow (parameters, set, knobSteps);
        modWheel = wheel;
    }

    // One control step of the knobs' glides, before anything of the step reads them.
    void glideKnobs() noexcept { knobs.advance (parameters); }

    // Whether a knob is still on its way to where it was set: then every control step may set any coefficient.
    bool knobsGliding() const noexcept { return knobs.inProgress(); }

    float controlStepSeconds() const noexcept { return (float) controlInterval / sampleRate; }

    // How the note is played now: the bend at once, the rest from the next control step on.
    void express (const NoteExpression& expression) noexcept
    {
        played = expression;
        heard.bend = expression.bend;
        followExpression();
    }

    // Whether the note's expression, played or still gliding, shapes its sound beyond its pitch: then every control
    // step may set any of its coefficients.
    bool expressive() const noexcept { return expressing; }

    // One control step's glide of the expression towards what is played, over about 10 ms: what the sound makes of
    // it changes by small steps, never at once (the bend is already there).
    void glideExpression() noexcept
    {
        if (! expressing) // most notes: nothing to glide
            return;
        if (sampleRate != expressionRate) // depends on the rate alone
        {
            expressionRate = sampleRate;
            expressionCoefficient = 1.0f - std::exp (-controlStepSeconds() / 0.01f);
        }
        NoteExpression::forEachShapingField (heard, played,
                                             [this] (float& value, float target) { value = glide (value, target); });
        followExpression();
    }

    // The control clock: a step is due before the next sample once the countdown has run down; after a step
    // the next controlInterval samples run before the next one.
    bool controlStepDue() const noexcept { return controlCountdown <= 1; }
    void restartControlClock() noexcept { controlCountdown = controlInterval + 1; }
    int samplesBeforeControlStep() const noexcept { return controlCountdown - 1; }
    void advanceControlClock (int samples) noexcept { controlCountdown -= samples; }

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
            else if (drawsFirstBurst (burstLength, breath))
                burstLength = std::max (nextBurstLength (breath, random), burstTime + 0.05f);
            else if (burstRenews (burstTime, burstLength, releasing))
                renewed = renewBurst();
        }
        else
        {
            if (burstRenews (burstTime, burstLength, releasing))
                renewed = renewBurst();
            if (drawsFirstBurst (burstLength, breath))
                burstLength = std::max (nextBurstLength (breath, random), burstTime + 0.05f);
            if (breath < 0.02f)
                burstLength = 0.0f;
        }
        return renewed;
    }

    // A burst that has run its course is renewed, but not while the note is released; a note without a burst draws
    // its first once it breathes. Both draw from the random stream. For one voice or several side by side.
    template<class V>
    static MaskOf<V> burstRenews (V burstTime, V burstLength, MaskOf<V> releasing) noexcept
    {
        return (burstLength > V (0.0f)) & (burstTime >= burstLength) & ! releasing;
    }
    template<class V>
    static MaskOf<V> drawsFirstBurst (V burstLength, V breath) noexcept
    {
        return (burstLength <= V (0.0f)) & (breath >= V (0.02f));
    }

    // Each burst sounds for its first 82 % and breathes in for the rest; a released note opens the gate. For one
    // voice or several side by side.
    template<class V>
    static MaskOf<V> breathesIn (V burstTime, V burstLength, MaskOf<V> releasing) noexcept
    {
        return (burstLength > V (0.0f)) & (burstTime > V (0.82f) * burstLength) & ! releasing;
    }

    // Where the breath gate goes: shut while the note breathes in, open to openGate otherwise.
    template<class V>
    static V gateTargetOf (V burstTime, V burstLength, MaskOf<V> releasing, V openGate) noexcept
    {
        return select (breathesIn (burstTime, burstLength, releasing), V (0.0f), openGate);
    }

    void updateGate() noexcept
    {
        // Pressure raises the level through the gate, which glides to it sample by sample.
        openGate = ExpressionShape::level (heard.pressure, heard.volume);
        output.gateTarget = gateTargetOf (burstTime, burstLength, releasing, openGate);
        if (sampleRate != gateRate) // depends on the rate alone
        {
            gateRate = sampleRate;
            output.gateCoefficient = 1.0f - std::exp (-1.0f / (sampleRate * 0.012f));
        }
    }

    // Attack, release, velocity gain and level-control smoothing from the current knobs.
    void updateEnvelope (float levelTimeSeconds) noexcept { updateEnvelope (levelTimeSeconds, parameters.release); }

    // The same with a release of the model's own in place of the knob's.
    void updateEnvelope (float levelTimeSeconds, float releaseSeconds) noexcept
    {
        if (parameters.spike != attackSpike || sampleRate != attackRate) // the knob rarely moves
        {
            attackSpike = parameters.spike;
            attackRate = sampleRate;
            output.attackStep = 1.0f / ((0.012f - 0.009f * parameters.spike) * sampleRate);
        }
        if (releaseSeconds != releaseTime || sampleRate != releaseRate) // the knob rarely moves
        {
            releaseTime = releaseSeconds;
            releaseRate = sampleRate;
            output.releaseFactor = std::exp (-1.0f / (std::max (releaseSeconds / 3.0f, 0.005f) * sampleRate));
        }
        output.outGain = (0.35f + 0.65f * velocity * velocity) * variation.level * ownLevel();
        if (sampleRate != powerRate || levelTimeSeconds != powerTime) // depends on the rate and the model alone
        {
            powerRate = sampleRate;
            powerTime = levelTimeSeconds;
            output.powerCoef = 1.0f - std::exp (-1.0f / (levelTimeSeconds * sampleRate));
        }
    }

    template<class Maths = PlainVoiceMaths>
    void setDrive (float newDrive) noexcept
    {
        if (newDrive == driveMadeFor) // the knobs behind it rarely move
            return;
        driveMadeFor = newDrive;
        output.drive = newDrive;
        output.saturationNorm = 1.0f / Maths::tanh (newDrive);
    }

    // The output chain for one raw model sample x with the model's pre-saturation factor m.
    template<class Maths = FastVoiceMaths>
    float finishSample (float x, float m) noexcept
    {
        return output.template next<Maths> (x, m, releasing, active);
    }

private:
    // What the cached coefficients were made for.
    float gateRate = 0.0f, powerRate = 0.0f, powerTime = 0.0f, releaseTime = -1.0f, releaseRate = 0.0f;
    float attackSpike = std::numeric_limits<float>::quiet_NaN(), attackRate = 0.0f;
    float driveMadeFor = std::numeric_limits<float>::quiet_NaN();
    float expressionRate = 0.0f, expressionCoefficient = 1.0f;
    float levelMadeFor = 0.0f, levelFactor = 1.0f;
    KnobGlide knobs;
    float knobRate = 0.0f;
    int32_t knobSteps = 1;
    bool expressing = false; // what is played or still heard shapes the sound beyond its pitch

    // The factor of the note's own level: exactly 1 for every note a host does not modulate.
    float ownLevel() noexcept
    {
        if (parameters.noteLevel != levelMadeFor) // moves only while a host modulates this note's level
        {
            levelMadeFor = parameters.noteLevel;
            levelFactor = parameters.noteLevel == 0.0f ? 1.0f : std::pow (10.0f, parameters.noteLevel / 20.0f);
        }
        return levelFactor;
    }

    void followExpression() noexcept { expressing = played.shapesTheSound() || heard.shapesTheSound(); }

    // Arrives exactly, once close enough: a note whose pressure has settled is no longer gliding.
    float glide (float value, float target) const noexcept
    {
        const float next = value + (target - value) * expressionCoefficient;
        return std::abs (target - next) < 1.0e-4f ? target : next;
    }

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
