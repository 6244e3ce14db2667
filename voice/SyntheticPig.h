#pragma once

#include "voice/BandBank.h"
#include "voice/NaturalCall.h"
#include "voice/VoiceCore.h"

#include <algorithm>
#include <cmath>

namespace borstenspiel
{
// Band-limited sawtooth: a naive ramp with the step at the wrap smoothed by a two-sample polynomial. Four
// lanes work out a correction only when one of them needs it.
template<class V>
V polyBlepSaw (V t, V dt) noexcept
{
    V v = V (2.0f) * t - V (1.0f);
    const MaskOf<V> early = t < dt;
    if (anyLane (early))
    {
        const V x = t / dt;
        v = select (early, v - (V (2.0f) * x - x * x - V (1.0f)), v);
    }
    const MaskOf<V> late = (t > V (1.0f) - dt) & ! early;
    if (anyLane (late))
    {
        const V x = (t - V (1.0f)) / dt;
        v = select (late, v - (x * x + V (2.0f) * x + V (1.0f)), v);
    }
    return v;
}

// How each call is voiced: its formants (the oink glides them with s from 0 to 1 in every burst), band
// gains, vibrato and tremolo; for one voice (V = float) or several side by side.
template<class V>
struct CallVoicingOf
{
    V f1, q1, f2, f3, q23;
    V g1, g2, g3;
    V vibratoRate, vibratoDepth; // Hz, semitones reached after the fade-in
    V tremoloRate, tremoloDepth;

    static CallVoicingOf forCall (Call call, V glide, V rough, V velocity) noexcept
    {
        switch (call)
        {
            case Call::grunt:
                return { 280.0f,
                         5.0f,
                         620.0f,
                         1900.0f,
                         6.0f,
                         1.0f,
                         0.7f,
                         0.25f,
                         4.2f,
                         0.03f,
                         V (22.0f) + V (12.0f) * rough,
                         V (0.35f) + V (0.55f) * rough };
            case Call::squeal:
                return { 850.0f, 3.0f,  2300.0f, 3700.0f,          3.5f, 0.55f, V (0.9f) + V (0.5f) * velocity, 1.0f,
                         5.5f,   0.08f, 70.0f,   V (0.25f) * rough };
            case Call::oink:
            case Call::byKey: // never sounds: a note's call is resolved before it starts
            default:
                return { V (420.0f) - V (80.0f) * glide,
                         3.5f,
                         V (850.0f) + V (1100.0f) * glide,
                         V (2400.0f) + V (400.0f) * glide,
                         5.0f,
                         0.7f,
                         0.95f,
                         0.6f,
                         4.2f,
                         0.08f,
                         40.0f,
                         V (0.2f) * rough };
        }
    }
};

using CallVoicing = CallVoicingOf<float>;

// The oink's formant glide, from 50 ms to 210 ms into every burst, eased at both ends.
template<class V>
V oinkGlide (V tau) noexcept
{
    const V s = clampedTo ((tau - V (0.05f)) / V (0.16f), V (0.0f), V (1.0f));
    return s * s * (V (3.0f) - V (2.0f) * s);
}

// Semitones off the note, tau seconds into a burst: grunts fall onto the note, oinks rise onto it, squeals scoop
// up from far below with a small overshoot. exp is the library's exponential, lane by lane.
template<class V, class Exp>
V pitchContour (Call call, V tau, V spike, V velocity, Exp&& exp) noexcept
{
    const V depthScale = V (0.5f) + V (0.5f) * velocity;
    switch (call)
    {
        case Call::grunt:
            return (V (2.0f) * spike + V (1.0f)) * depthScale * exp (-tau / V (0.07f));
        case Call::squeal:
            return V (0.6f) * spike * (V (1.0f) - exp (-tau / V (0.02f))) * exp (-tau / V (0.12f)) -
                   (V (10.0f) * spike + V (4.0f)) * depthScale * exp (-tau / (V (0.09f) - V (0.06f) * spike));
        case Call::oink:
        case Call::byKey: // never sounds: a note's call is resolved before it starts
        default:
            return -(V (3.0f) * spike + V (1.5f)) * depthScale * exp (-tau / V (0.05f));
    }
}

// The call's pitch contour as a note varies it, deeper or shallower and faster or slower: as written where the
// note does not vary (both factors 1).
template<class V, class Exp>
V variedContour (Call call, V tau, V spike, V velocity, V depth, V time, Exp&& exp) noexcept
{
    return depth * pitchContour (call, tau * time, spike, velocity, exp);
}

// How far the vibrato has faded in, noteTime seconds into the note: from 250 ms to 650 ms.
template<class V>
V vibratoFadeIn (V noteTime) noexcept
{
    return clampedTo ((noteTime - V (0.25f)) / V (0.4f), V (0.0f), V (1.0f));
}

// The saws' increments for the fundamental f0 and the detune: cycles per sample, at most 0.45.
template<class V>
V sawIncrement (V detuned, V f0, V sampleRate) noexcept
{
    return smaller (detuned * f0 / sampleRate, V (0.45f));
}

// The six bands' frequencies: the call's formants moved by scale, none below the harmonic it sits on.
template<class V>
void bandFrequencies (const CallVoicingOf<V>& voicing, V f0, V scale, V* frequencies) noexcept
{
    frequencies[0] = larger (f0, voicing.f1 * scale);
    frequencies[1] = larger (V (2.0f) * f0, voicing.f2 * scale);
    frequencies[2] = larger (V (3.0f) * f0, voicing.f3 * scale);
    frequencies[3] = larger (V (1.5f) * f0, V (1250.0f) * scale);
    frequencies[4] = V (650.0f) * scale;
    frequencies[5] = f0;
}

// What the note and its knobs give a synthetic voice's pitch: they stand still within a block unless the note's
// expression shapes it. For one voice (V = float) or several side by side.
template<class V>
struct SyntheticPitchSettings
{
    V pitch;        // the key as its tuning sounds it, with the bend
    V vibratoWheel; // semitones of vibrato the mod wheel adds
    V roughWander;  // semitones the wander moves the pitch
    V releaseDrop;  // semitones the release drops the pitch once it has run its course
    V detune;       // how far apart the two saws are tuned, as a fraction of the fundamental
    V formantScale; // the factor on the formants for the key, age and timbre
    V sampleRate, stepSeconds;

    // Calls f (mine, theirs) for every field: the one list by which voices' settings are gathered into lanes.
    template<class A, class B, class F>
    static void forEachField (A&& a, B&& b, F&& f) noexcept
    {
        f (a.pitch, b.pitch);
        f (a.vibratoWheel, b.vibratoWheel);
        f (a.roughWander, b.roughWander);
        f (a.releaseDrop, b.releaseDrop);
        f (a.detune, b.detune);
        f (a.formantScale, b.formantScale);
        f (a.sampleRate, b.sampleRate);
        f (a.stepSeconds, b.stepSeconds);
    }
};

// The steady part of a synthetic voice's control step, once its clocks have moved on and its random draws are
// made: the wander and vibrato move on, and the pitch, with the call's contour, vibrato, wander and release drop,
// gives the saws' targets and the bands' frequencies. Written once, for a voice's own step and for several voices'
// steps taken together in lanes, so that both take every operation in the same order; sine and exp2 are the
// voice's forms of sin (2 pi x) and 2^x.
template<class V, class Sine, class Exp2>
void stepSyntheticPitch (const SyntheticPitchSettings<V>& s, const CallVoicingOf<V>& voicing, V contour, V noteTime,
                         V wanderTarget, V releaseProgress, V& vibratoPhase, V& wander, V& target1, V& target2,
                         V* frequencies, Sine&& sine, Exp2&& exp2) noexcept
{
    wander = wander + (wanderTarget - wander) * V (0.02f);
    const V depth = s.vibratoWheel + vibratoFadeIn (noteTime) * voicing.vibratoDepth;
    const V phase = vibratoPhase + voicing.vibratoRate * s.stepSeconds;
    vibratoPhase = select (phase >= V (1.0f), phase - V (1.0f), phase);
    const V semitones =
        s.pitch + contour + depth * sine (vibratoPhase) + s.roughWander * wander - releaseProgress * s.releaseDrop;
    const V f0 = VoiceMaths::hertzOfPitch (semitones, exp2);
    target1 = sawIncrement (V (1.0f) + s.detune, f0, s.sampleRate);
    target2 = sawIncrement (V (1.0f) - s.detune, f0, s.sampleRate);
    bandFrequencies (voicing, f0, s.formantScale, frequencies);
}

// What a synthetic voice's steady control step sets: what the samples up to the next step follow (the saws'
// targets, the breath gate's target and the coefficients that follow the bands' frequencies) and the clocks it
// moves on. V is the value type, Count the wander's countdown and Bands the bands' coefficients: values for a
// step worked out in lanes, references to where they live in a voice or in lanes otherwise.
template<class V, class Count, class Bands>
struct SyntheticStepValues
{
    V target1, target2, gateTarget;
    Bands a1, warp;
    V noteTime, burstTime, vibratoPhase, wander;
    Count wanderCountdown;

    // Calls f (mine, theirs) for every value the samples follow, then for every clock: the one list by which steps
    // are taken, kept, gathered into lanes and handed back.
    template<class A, class B, class F>
    static void forEachSampleControl (A&& a, B&& b, F&& f) noexcept
    {
        f (a.target1, b.target1);
        f (a.target2, b.target2);
        f (a.gateTarget, b.gateTarget);
        for (int i = 0; i < bandCount; ++i)
        {
            f (a.a1[i], b.a1[i]);
            f (a.warp[i], b.warp[i]);
        }
    }
    template<class A, class B, class F>
    static void forEachClock (A&& a, B&& b, F&& f) noexcept
    {
        f (a.noteTime, b.noteTime);
        f (a.burstTime, b.burstTime);
        f (a.vibratoPhase, b.vibratoPhase);
        f (a.wander, b.wander);
        f (a.wanderCountdown, b.wanderCountdown);
    }
    template<class A, class B, class F>
    static void forEachValue (A&& a, B&& b, F&& f) noexcept
    {
        forEachSampleControl (a, b, f);
        forEachClock (a, b, f);
    }
};

// What a synthetic voice changes from sample to sample, and what its last control step set for the samples up
// to the next, for one voice (V = float) or several side by side.
template<class V>
struct SyntheticSamples
{
    using Mask = MaskOf<V>;

    // Set by the control step.
    V target1 = 0.0f, target2 = 0.0f; // cycles per sample the saws glide to, for the current pitch
    V noiseCoefficient = 0.1f, jitterDepth = 0.0f, aspiration = 0.0f;
    V weakCycle = 1.0f; // the weight of every second cycle
    // Set when a note starts: the saws' level beside the breath noise, which passes in full in the opening share of
    // every cycle and closedBreath of it after; the tuned pig's are these.
    static constexpr float tunedSawLevel = 0.5f, tunedOpenShare = 0.35f, tunedClosedBreath = 0.45f;
    V sawLevel = tunedSawLevel, openShare = tunedOpenShare, closedBreath = tunedClosedBreath;
    V tremoloIncrement = 0.0f, tremoloDepth = 0.0f;
    // From sample to sample.
    V increment1 = 0.0f, increment2 = 0.0f; // cycles per sample, smoothed
    V phase1 = 0.0f, phase2 = 0.0f;
    V noise = 0.0f;           // low-passed white noise driving the pitch jitter
    V releaseProgress = 0.0f; // 0 at note start, towards 1 during release
    V tremoloPhase = 0.0f;    // where the current run of samples started
    Mask altCycle {};

    // Calls f (mine, theirs) for every value a control step sets, then for every value that changes from
    // sample to sample or is set when the note starts: the one list by which voices are gathered into lanes and
    // back.
    template<class Samples, class Other, class F>
    static void forEachCoefficient (Samples& a, Other& b, F&& f) noexcept
    {
        f (a.target1, b.target1);
        f (a.target2, b.target2);
        f (a.noiseCoefficient, b.noiseCoefficient);
        f (a.jitterDepth, b.jitterDepth);
        f (a.aspiration, b.aspiration);
        f (a.weakCycle, b.weakCycle);
        f (a.tremoloIncrement, b.tremoloIncrement);
        f (a.tremoloDepth, b.tremoloDepth);
    }
    template<class Samples, class Other, class F>
    static void forEachStateValue (Samples& a, Other& b, F&& f) noexcept
    {
        f (a.increment1, b.increment1);
        f (a.increment2, b.increment2);
        f (a.phase1, b.phase1);
        f (a.phase2, b.phase2);
        f (a.noise, b.noise);
        f (a.releaseProgress, b.releaseProgress);
        f (a.tremoloPhase, b.tremoloPhase);
        f (a.altCycle, b.altCycle);
        f (a.sawLevel, b.sawLevel);
        f (a.openShare, b.openShare);
        f (a.closedBreath, b.closedBreath);
    }
};

// The glottal source through the six bands, n samples: two detuned band-limited saws with a weaker every-second
// cycle, pitch jitter and breath noise. The same arithmetic for one voice or several side by side; the source for
// the whole run first, then the bands over it. With straysFar the jitter is held within +-0.9 of the saws' rate, so
// that a saw never runs backwards; jitter no deeper than 0.9 never needs it, as noise in [-1, 1) cannot stray further.
template<bool straysFar, class V, class Random, class Filters>
void renderSyntheticSourceRun (SyntheticSamples<V>& v, Random& random, Filters& filters, V* __restrict banded,
                               int n) noexcept
{
    V inc1 = v.increment1, inc2 = v.increment2, p1 = v.phase1, p2 = v.phase2, noiseNow = v.noise;
    MaskOf<V> alternate = v.altCycle;
    const V target1 = v.target1, target2 = v.target2;
    const V noiseCoef = v.noiseCoefficient, jitterScale = v.jitterDepth, breathLevel = v.aspiration;
    const V weakCycle = v.weakCycle, sawLevel = v.sawLevel, openShare = v.openShare, closedBreath = v.closedBreath;

    for (int i = 0; i < n; ++i)
    {
        inc1 += (target1 - inc1) * V (0.08f);
        inc2 += (target2 - inc2) * V (0.08f);

        noiseNow += (random.next() - noiseNow) * noiseCoef;

        const V saw1 = polyBlepSaw (p1, inc1);
        const V saw2 = polyBlepSaw (p2, inc2);
        const V cycleWeight = select (alternate, weakCycle, V (1.0f));

        V jitter = noiseNow * jitterScale;
        if constexpr (straysFar)
            jitter = clampedTo (jitter, V (-0.9f), V (0.9f));
        p1 += inc1 * (V (1.0f) + jitter);
        const MaskOf<V> wrapped = p1 >= V (1.0f);
        p1 = select (wrapped, p1 - V (1.0f), p1);
        alternate = alternate != wrapped;
        p2 += inc2 * (V (1.0f) - V (0.7f) * jitter);
        p2 = select (p2 >= V (1.0f), p2 - V (1.0f), p2);

        // Breath is loudest in the opening part of every cycle.
        const V breathNoise = random.next() * breathLevel * select (p1 < openShare, V (1.0f), closedBreath);
        banded[i] = breathNoise + sawLevel * (cycleWeight * saw1 + saw2);
    }

    v.increment1 = inc1;
    v.increment2 = inc2;
    v.phase1 = p1;
    v.phase2 = p2;
    v.noise = noiseNow;
    v.altCycle = alternate;

    filters.processRun (banded, n);
}

// The same, holding the jitter only where some lane's strays further than the saws' rate.
template<class V, class Random, class Filters>
void renderSyntheticSource (SyntheticSamples<V>& v, Random& random, Filters& filters, V* __restrict banded,
                            int n) noexcept
{
    if (anyLane (v.jitterDepth > V (0.9f)))
        renderSyntheticSourceRun<true> (v, random, filters, banded, n);
    else
        renderSyntheticSourceRun<false> (v, random, filters, banded, n);
}

// One finished sample of a synthetic voice: the output chain over the banded source, the tremolo's gain before
// the saturation; the release moves the pitch drop on.
template<class Maths, class V>
V finishSyntheticSample (OutputChain<V>& chain, V& releaseProgress, V banded, V tremoloGain, V releaseStep,
                         MaskOf<V> releasing, MaskOf<V>& sounding) noexcept
{
    const V out = chain.template next<Maths> (banded, tremoloGain, releasing, sounding);
    releaseProgress = select (releasing, releaseProgress + (V (1.0f) - releaseProgress) * releaseStep, releaseProgress);
    return out;
}

// The synthetic source-filter pig: the source above through six band-pass filters, with a per-call pitch
// contour restarted by every breath burst, vibrato, wander, a pitch drop in the release and a tremolo before
// the saturation.
//
// Maths and Bands choose the per-sample arithmetic: the shipped voice uses the fast forms, the plain ones
// are the yardstick they are measured against.
template<class Maths, class Bands>
struct SyntheticPigModel
{
    VoiceCore core;
    Call call = Call::oink;
    Bands bands;
    SyntheticSamples<float> samples;
    float noteTime = 0.0f;
    float vibratoPhase = 0.0f;
    float wander = 0.0f, wanderTarget = 0.0f; // slow random pitch drift, -1..1
    int32_t wanderCountdown = 0;              // control steps until the next wander target

    void startNote (const NoteStart& start) noexcept
    {
        core.beginNote (start);
        call = start.call;
        scaleNote = -1; // the note's own variation moves the formants
        bands.reset();

        samples.phase2 = 0.5f * core.random.next() + 0.5f; // the second saw starts anywhere
        samples.phase1 = 0.0f;
        samples.altCycle = false;

        noteTime = 0.0f;
        if (core.natural)
            startNaturalCall();
        else
        {
            core.burstLength = nextBurstLength (core.parameters.breath, core.random);
            samples.sawLevel = SyntheticSamples<float>::tunedSawLevel;
            samples.openShare = SyntheticSamples<float>::tunedOpenShare;
            samples.closedBreath = SyntheticSamples<float>::tunedClosedBreath;
        }

        vibratoPhase = samples.tremoloPhase = 0.0f;
        wander = wanderTarget = 0.0f;
        wanderCountdown = 0;
        samples.releaseProgress = 0.0f;
        samples.noise = 0.0f;
        samples.increment1 = samples.increment2 = 0.0f;

        updateControls (true);
        samples.increment1 = samples.target1; // no glide into the first cycle
        samples.increment2 = samples.target2;
    }

    void updateControls (bool initial = false) noexcept
    {
        if (core.natural)
        {
            naturalControls (initial);
            return;
        }
        const float dt = core.controlStepSeconds();
        if (! initial)
        {
            core.glideKnobs();
            noteTime += dt;
            core.advanceBursts (VoiceCore::BurstOrder::synthetic);
            core.glideExpression();
        }
        core.updateGate();

        const auto& p = core.parameters;
        const float sampleRate = core.sampleRate;
        const float velocity = core.velocity;
        // The knobs as the note's pressure and timbre play them (most notes leave them as they are).
        const bool expressed = core.expressive();
        const float rough = expressed ? ExpressionShape::roughness (p.rough, core.heard.pressure) : p.rough;
        const float snout = expressed ? ExpressionShape::snout (p.snout, core.heard.timbre) : p.snout;

        const bool newWander = wanderRenews (wanderCountdown);
        --wanderCountdown;
        if (newWander)
        {
            wanderTarget = core.random.next();
            wanderCountdown = (int32_t) (sampleRate * 0.11f * 0.0625f); // a new target every 110 ms
        }

        const float tau = core.burstTime;
        const auto voicing = CallVoicing::forCall (call, oinkGlide (tau), rough, velocity);
        const float contour = variedContour (call, tau, p.spike, velocity, core.variation.contourDepth,
                                             core.variation.contourTime, [] (float x) { return std::exp (x); });
        float frequencies[bandCount];
        stepSyntheticPitch (
            pitchSettings (rough), voicing, contour, noteTime, wanderTarget, samples.releaseProgress, vibratoPhase,
            wander, samples.target1, samples.target2, frequencies, [] (float x) { return Maths::sinTwoPi (x); },
            [] (float x) { return std::exp2 (x); });
        const float qualities[bandCount] = { voicing.q1, voicing.q23, voicing.q23, 10.0f, 5.0f, 1.5f };

        // Low keys get more of the fundamental.
        const float keyFactor = std::clamp ((float) (core.note - 36) / 36.0f, 0.0f, 1.0f);
        const float gains[bandCount] = { voicing.g1,
                                         voicing.g2,
                                         voicing.g3,
                                         0.9f * snout,
                                         0.5f * snout, // subtracted
                                         0.7f * (1.0f - keyFactor) + (call == Call::squeal ? 0.15f : 0.35f) };
        bands.setBands (frequencies, qualities, gains, sampleRate);

        const float lowKeySteadiness = 0.7f * (1.0f - keyFactor);
        if (call == Call::squeal)
        {
            samples.aspiration = 0.08f + 0.55f * rough;
            samples.jitterDepth = 0.22f * rough * (1.0f - lowKeySteadiness);
            core.template setDrive<Maths> (1.0f + 4.0f * rough + velocity * p.spike);
        }
        else
        {
            samples.aspiration = 0.05f + 0.3f * rough;
            samples.jitterDepth = 0.04f * rough * (1.0f - lowKeySteadiness);
            core.template setDrive<Maths> (1.0f + 2.5f * rough + velocity * p.spike);
        }
        samples.weakCycle = 1.0f - 0.22f * rough;

        samples.tremoloIncrement = voicing.tremoloRate / sampleRate;
        samples.tremoloDepth = voicing.tremoloDepth;

        core.updateEnvelope (0.02f);
        if (sampleRate != noiseRate) // depends on the rate alone
        {
            noiseRate = sampleRate;
            samples.noiseCoefficient = 1.0f - std::exp (-4398.23f / sampleRate); // one-pole low-pass at 700 Hz
        }
    }

    // Up to n samples between two control steps, fewer only when the note ends. The per-sample state lives
    // in locals for the run, so the compiler can keep it in registers.
    int renderRun (float* __restrict out, int n) noexcept
    {
        n = std::min (n, VoiceCore::controlInterval);
        if (n <= 0)
            return 0;

        // The tremolo depends on nothing but time: its gains for the whole run first, several at once.
        float tremoloGain[VoiceCore::controlInterval];
        Maths::tremoloGains (samples.tremoloPhase, samples.tremoloIncrement, samples.tremoloDepth, tremoloGain, n);

        // First the source through the bands for the whole run, then the output chain over it: two short
        // loops let the processor overlap consecutive samples far better than one long one.
        float banded[VoiceCore::controlInterval];
        typename Bands::Run filters (bands);
        renderSyntheticSource (samples, core.random, filters, banded, n);
        filters.finish();

        auto chain = core.output;
        float progress = samples.releaseProgress;
        bool sounding = core.active;
        const bool releasing = core.releasing;
        const float releaseStep = 1.0f - chain.releaseFactor;
        int produced = 0;
        while (produced < n)
        {
            out[produced] = finishSyntheticSample<Maths> (chain, progress, banded[produced], tremoloGain[produced],
                                                          releaseStep, releasing, sounding);
            ++produced;
            if (! sounding)
                break; // the note has ended; what the source ran ahead no longer matters
        }
        core.output = chain;
        core.active = sounding;
        samples.releaseProgress = progress;
        samples.tremoloPhase = VoiceMaths::tremoloPhaseAfter (samples.tremoloPhase, samples.tremoloIncrement, produced);
        return produced;
    }

    // Whether the wander takes a new target, a draw from the random stream, at the step that counts its countdown
    // down from count; for one voice or several side by side.
    template<class Count>
    static MaskOf<Count> wanderRenews (Count count) noexcept
    {
        return count <= Count (1);
    }

    // What the note and the knobs, with the roughness as played, give the pitch now. Formants follow the key by an
    // octave per 50 semitones and the throat size set by age; timbre moves them further.
    SyntheticPitchSettings<float> pitchSettings (float rough) noexcept
    {
        const auto& p = core.parameters;
        if (core.note != scaleNote || p.age != scaleAge ||
            core.heard.timbre != scaleTimbre) // these change far less often
        {
            scaleNote = core.note;
            scaleAge = p.age;
            scaleTimbre = core.heard.timbre;
            formantScale = std::exp2 ((float) (core.note - 60) * 0.02f) * std::exp2 (-0.55f * p.age) *
                           ExpressionShape::formantFactor (core.heard.timbre) * core.variation.formantFactor;
        }
        return { core.pitch + core.heard.bend,
                 0.9f * core.modWheel,
                 0.1f * rough,
                 call == Call::squeal ? 1.0f + 3.0f * p.spike : 0.5f,
                 rough * (call == Call::squeal ? 0.0045f : 0.003f),
                 formantScale,
                 core.sampleRate,
                 core.controlStepSeconds() };
    }

    // Whether a control step may set any of the coefficients, not only what follows the pitch and the breath: when
    // the note's expression shapes it or a knob glides, and at every step of a natural call, whose source, bands and
    // end move.
    bool shapesAnyCoefficient() const noexcept { return core.natural || core.expressive() || core.knobsGliding(); }

private:
    NaturalCall naturalCall; // drawn afresh for every call

    // The first natural call of a note, from the note's stream: its length and shape, for this key's pig.
    void startNaturalCall() noexcept
    {
        const auto& p = core.parameters;
        // A bigger pig (a lower key, an older one) calls for longer.
        callSize =
            std::exp2 (-0.6f * (float) (core.note - NaturalVoicings::of (call).centreKey) / 48.0f + 0.4f * p.age);
        const auto& voicing = NaturalVoicings::of (call);
        naturalCall = NaturalCall::draw (voicing, callSize, core.velocity, p.vary, core.random);
        core.burstLength = naturalCall.lengthSeconds;
        // The rougher the pig as the note starts (velocity counts too), the more breath beside its pulses.
        const float rough = naturalRoughness (p.rough);
        samples.sawLevel = voicing.sawLevel * (1.0f - 0.4f * rough);
        samples.openShare = voicing.openShare;
        samples.closedBreath = voicing.closedBreath;
        calledOut = false;
        naturalRate = 0.0f; // this call's rate-dependent coefficients are made at its first step
        noiseRate = 0.0f;   // and a tuned note after it makes its own again
    }

    // The call is over: the note ends with it, or, while the pig breathes ("Atem"), it takes a breath and calls
    // again, each call drawn afresh.
    void endNaturalCall (const NaturalVoicing& voicing) noexcept
    {
        const auto& p = core.parameters;
        if (! (p.breath >= 0.02f))
        {
            core.releasing = true;
            calledOut = true;
            return;
        }
        const float pause = (0.2f + 0.5f * (1.0f - p.breath)) * std::exp2 (0.5f * core.random.next());
        naturalCall = NaturalCall::draw (voicing, callSize, core.velocity, p.vary, core.random);
        core.burstTime = -pause;
        core.burstLength = naturalCall.lengthSeconds;
        scaleNote = -1; // the new call's throat moves the formants
    }

    // A control step of a natural call: where it stands in its length gives its envelope (through the breath gate)
    // and its pitch contour; the wavering moves its pitch and formants; the knobs as played set its source.
    void naturalControls (bool initial) noexcept
    {
        const auto& voicing = NaturalVoicings::of (call);
        const auto& p = core.parameters;
        const float sampleRate = core.sampleRate;
        const float dt = core.controlStepSeconds();
        if (! initial)
        {
            core.glideKnobs();
            noteTime += dt;
            core.burstTime += dt;
            core.glideExpression();
            if (! core.releasing && core.burstTime >= core.burstLength)
                endNaturalCall (voicing);
        }
        if (sampleRate != naturalRate) // depends on the rate and the call alone
        {
            naturalRate = sampleRate;
            wanderGlide = 1.0f - std::exp (-dt / (0.4f * voicing.wanderSeconds));
            const float a = 1.0f - std::exp (-6.28318530718f * voicing.jitterHertz / sampleRate);
            samples.noiseCoefficient = a;
            // The low-passed noise strays less the higher the rate: the same jitter at every rate.
            jitterScale = std::sqrt (sampleRate / 48000.0f);
            jitterVariance = a / (3.0f * (2.0f - a)); // of white noise in [-1, 1) through the one-pole low-pass
        }

        core.updateGate();
        const float share = std::clamp (core.burstTime / core.burstLength, 0.0f, 1.0f);
        core.output.gateTarget =
            core.burstTime < 0.0f ? 0.0f : core.openGate * naturalCallShape (voicing, share); // shut while breathing

        const bool newWander = wanderRenews (wanderCountdown);
        --wanderCountdown;
        if (newWander)
        {
            wanderTarget = core.random.next();
            wanderCountdown = std::max ((int32_t) (sampleRate * voicing.wanderSeconds * 0.0625f), (int32_t) 1);
        }
        wander += (wanderTarget - wander) * wanderGlide;

        // The knobs as the note's pressure and timbre play them; a call is rougher the harder it is played.
        const bool expressed = core.expressive();
        const float played = expressed ? ExpressionShape::roughness (p.rough, core.heard.pressure) : p.rough;
        const float rough = naturalRoughness (played);
        const float snout = expressed ? ExpressionShape::snout (p.snout, core.heard.timbre) : p.snout;
        samples.jitterDepth = (voicing.jitter + voicing.roughJitter * rough) * jitterScale;

        vibratoPhase += 5.5f * dt;
        if (vibratoPhase >= 1.0f)
            vibratoPhase -= 1.0f;
        const float contour =
            core.variation.contourDepth * naturalContour (call, share, naturalCall.contourSemitones * (0.5f + p.spike));
        const float semitones = core.pitch + core.heard.bend + contour +
                                voicing.wanderSemitones * (0.5f + rough) * wander +
                                0.9f * core.modWheel * Maths::sinTwoPi (vibratoPhase);
        const float f0 = VoiceMaths::hertzOfPitch (semitones);
        // The pulses stray by a factor 1 + j from their rate, which in the logarithm (as the ear hears pitch) lies
        // flat of it by about half j's variance: the rate they stray from is raised by e^(variance / 2).
        const float stray = samples.jitterDepth * samples.jitterDepth * jitterVariance;
        const float pulseRate = f0 * (1.0f + 0.5f * stray * (1.0f + 0.25f * stray));
        const float detune = 0.004f * rough;
        samples.target1 = sawIncrement (1.0f + detune, pulseRate, sampleRate);
        samples.target2 = sawIncrement (1.0f - detune, pulseRate, sampleRate);

        // The throat for the key, age, timbre and this call; the regions waver apart and together.
        if (core.note != scaleNote || p.age != scaleAge || core.heard.timbre != scaleTimbre)
        {
            scaleNote = core.note;
            scaleAge = p.age;
            scaleTimbre = core.heard.timbre;
            formantScale = std::exp2 ((float) (core.note - voicing.centreKey) * 0.02f) * std::exp2 (-0.55f * p.age) *
                           ExpressionShape::formantFactor (core.heard.timbre) * core.variation.formantFactor *
                           naturalCall.formantFactor;
        }
        const float moved = voicing.formantWander * wander;
        float frequencies[bandCount], gains[bandCount];
        for (int i = 0; i < bandCount; ++i)
            frequencies[i] = voicing.formants[i] * naturalCall.placement[i] * formantScale *
                             (1.0f + ((i & 1) != 0 ? -moved : moved));
        const bool pitchBand = voicing.formants[bandCount - 1] <= 0.0f; // the last band sits on the pitch
        if (pitchBand)
            frequencies[bandCount - 1] = f0;
        const float bright = naturalCall.brightness;
        const float* emphasis = naturalCall.emphasis;
        gains[0] = voicing.gains[0] * emphasis[0];
        gains[1] = voicing.gains[1] * emphasis[1] * (0.5f + snout);
        gains[2] = voicing.gains[2] * emphasis[2] * bright;
        gains[3] = voicing.gains[3] * emphasis[3] * bright * bright;
        gains[4] = -voicing.gains[4] * emphasis[4] * 2.0f * snout;      // the snout's band adds to the sum
        gains[5] = voicing.gains[5] * (pitchBand ? 1.0f : emphasis[5]); // the band on the pitch always stands out
        bands.setBands (frequencies, voicing.qualities, gains, sampleRate);

        samples.aspiration = voicing.aspiration * (0.7f + 0.6f * rough);
        samples.weakCycle = 1.0f - 0.5f * rough;
        samples.tremoloIncrement = naturalCall.flutterHertz / sampleRate;
        samples.tremoloDepth = std::min (voicing.flutterDepth + voicing.roughFlutter * rough, 0.95f);
        core.template setDrive<Maths> (0.6f + 0.3f * rough + 0.2f * core.velocity * p.spike);
        core.updateEnvelope (0.02f, calledOut ? 0.06f : p.release); // a call that ends itself dies away quickly
    }

    // A natural call is rougher the harder it is played: velocity adds up to 30 % to the roughness as played.
    float naturalRoughness (float played) const noexcept { return std::min (played + 0.3f * core.velocity, 1.0f); }

    float callSize = 1.0f;     // the factor on a natural call's length for the key and age
    bool calledOut = false;    // the natural call ended itself, not the key
    float naturalRate = 0.0f;  // the rate the natural call's coefficients were made for
    float wanderGlide = 0.02f; // how far the natural call's wavering moves in a step
    float jitterScale = 1.0f;
    float jitterVariance = 0.0f; // of the noise the pulses stray with

    float noiseRate = 0.0f; // the rate noiseCoefficient was made for
    int32_t scaleNote = -1; // the key, age and timbre formantScale was made for
    float scaleAge = 0.0f, scaleTimbre = 0.0f, formantScale = 1.0f;
};

using SyntheticPig = SyntheticPigModel<FastVoiceMaths, SixBandBank>;
using PlainSyntheticPig = SyntheticPigModel<PlainVoiceMaths, PlainSixBands>;

// The shipped model is compiled once, for the processor every build assumes (voice/VoiceModels.cpp): code
// compiled for more instructions calls it rather than bring copies of its own.
extern template struct SyntheticPigModel<FastVoiceMaths, SixBandBank>;
} // namespace borstenspiel
