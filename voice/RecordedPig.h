#pragma once

#include "voice/VoiceCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace borstenspiel
{
// The recorded pig: one of the call recordings, replayed from its start towards the key's pitch (within
// limits) and held by a crossfaded sustain loop. "tune" blends it into a tuned part that sounds exactly
// at the note: a damped delay loop excited by the recording, and five harmonics following its loudness.
// A presence peak adds the snout.
//
// Maths chooses the per-sample arithmetic: the shipped voice uses the fast forms, the plain ones are the
// yardstick they are measured against.
// What a model plays before its first note, or if a note came without a recording: nothing.
inline const CallSample noRecording {};

inline constexpr int delaySize = 16384; // a power of two: indices wrap with a mask
inline constexpr int delayMask = delaySize - 1;

// What the recorded pig's tuned part changes from sample to sample, and what its last control step and the
// start of the current run set, for one voice (V = float) or several side by side.
template<class V>
struct RecordedSamples
{
    // Set by the control step.
    V delayTarget = 100.0f, feedback = 0.9f;
    V harmonicIncrement = 0.01f;
    V followerAttack = 0.1f, followerRelease = 0.01f;
    V presenceGain = 0.0f;
    // Set where a run starts, from the tune knob.
    V tunedGain = 0.0f, recordingGain = 1.0f, harmonicGain = 0.0f;
    // From sample to sample.
    V delayLength = 100.0f;
    V lastTap = 0.0f;
    V excitationInput = 0.0f, excitationOutput = 0.0f; // the excitation's DC blocker
    V follower = 0.0f;
    V harmonicPhase = 0.0f;

    // The blend of the recording and the tuned part, for a tune setting and the key's harmonic boost.
    static void blendGains (float tune, float feedbackGain, float harmonicBoost, float& tuned, float& recording,
                            float& harmonic) noexcept
    {
        const float m = std::clamp (tune, 0.0f, 1.0f);
        tuned = (1.0f - feedbackGain) * 4.0f * m;
        recording = 1.0f - m;
        harmonic = m * 1.6f * harmonicBoost;
    }

    // Calls f (mine, theirs) for every value set by a control step or a run's start, then for every value that
    // changes from sample to sample: the one list by which voices are gathered into lanes and back. Within the
    // first, what follows the pitch and what a run's start sets have lists of their own.
    template<class Samples, class Other, class F>
    static void forEachCoefficient (Samples& a, Other& b, F&& f) noexcept
    {
        forEachPitchCoefficient (a, b, f);
        f (a.followerAttack, b.followerAttack);
        f (a.followerRelease, b.followerRelease);
        f (a.presenceGain, b.presenceGain);
        forEachRunGain (a, b, f);
    }
    template<class Samples, class Other, class F>
    static void forEachPitchCoefficient (Samples& a, Other& b, F&& f) noexcept
    {
        f (a.delayTarget, b.delayTarget);
        f (a.feedback, b.feedback);
        f (a.harmonicIncrement, b.harmonicIncrement);
    }
    template<class Samples, class Other, class F>
    static void forEachRunGain (Samples& a, Other& b, F&& f) noexcept
    {
        f (a.tunedGain, b.tunedGain);
        f (a.recordingGain, b.recordingGain);
        f (a.harmonicGain, b.harmonicGain);
    }
    template<class Samples, class Other, class F>
    static void forEachStateValue (Samples& a, Other& b, F&& f) noexcept
    {
        f (a.delayLength, b.delayLength);
        f (a.lastTap, b.lastTap);
        f (a.excitationInput, b.excitationInput);
        f (a.excitationOutput, b.excitationOutput);
        f (a.follower, b.follower);
        f (a.harmonicPhase, b.harmonicPhase);
    }
};

// One voice's delay line, read between two samples and written one sample on.
struct DelayRing
{
    float* ring;
    int32_t write;

    float tap (float length) const noexcept
    {
        const float q = (float) write - length + (float) delaySize;
        const auto j = (int32_t) q;
        const float phi = q - (float) j;
        return (1.0f - phi) * ring[j & delayMask] + phi * ring[(j + 1) & delayMask];
    }

    void push (float value) noexcept
    {
        ring[write] = value;
        write = (write + 1) & delayMask;
    }
};

// The tuned part and the presence peak over n samples of the re-pitched recording: a damped delay loop tuned
// to the note, excited by the recording without its DC, and the harmonics following its loudness. The same
// arithmetic for one voice or several side by side.
template<class V, class Ring, class Band, class Harmonics>
void renderTunedPart (RecordedSamples<V>& v, Ring& ring, Band& band, Harmonics& harmonics,
                      const V* __restrict recording, V* __restrict raw, int n) noexcept
{
    const V target = v.delayTarget, loopGain = v.feedback;
    V length = v.delayLength, tap1 = v.lastTap, dcIn = v.excitationInput, dcOut = v.excitationOutput;
    V envelope = v.follower, phase = v.harmonicPhase;
    const V increment = v.harmonicIncrement, attack = v.followerAttack, decay = v.followerRelease;
    const V bandGain = v.presenceGain;
    const V tunedGain = v.tunedGain, recordingGain = v.recordingGain, harmonicGain = v.harmonicGain;

    for (int i = 0; i < n; ++i)
    {
        const V s = recording[i];

        length += (target - length) * V (0.05f);
        const V tap = ring.tap (length);
        const V damped = V (0.25f) * tap1 + V (0.75f) * tap;
        tap1 = tap;
        const V e = s - dcIn + V (0.995f) * dcOut;
        dcIn = s;
        dcOut = e;
        const V c = e + loopGain * damped;
        ring.push (c);

        // The recording's loudness: 4 ms up, 60 ms down.
        const V a = magnitude (s);
        envelope += (a - envelope) * select (a > envelope, attack, decay);

        phase += increment;
        phase = select (phase >= V (1.0f), phase - V (1.0f), phase);
        const V h = harmonics.next (phase);

        V x = c * tunedGain + recordingGain * s + h * envelope * harmonicGain;
        x += band.process (x) * bandGain;
        raw[i] = x;
    }

    v.delayLength = length;
    v.lastTap = tap1;
    v.excitationInput = dcIn;
    v.excitationOutput = dcOut;
    v.follower = envelope;
    v.harmonicPhase = phase;
}

// The arithmetic of the recording's reader for one voice: places in double, samples in float, beside the float
// forms of voice/Lanes.h. The double lanes have theirs with the eight lanes (voice/EightLanes.h).
inline double select (bool condition, double whenTrue, double whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}
inline int32_t truncated (double x) noexcept // towards zero; x must fit
{
    return (int32_t) x;
}
inline double toDouble (int32_t i) noexcept
{
    return (double) i;
}
inline float toFloat (double x) noexcept
{
    return (float) x;
}
inline float onlyWhere (bool condition, float x) noexcept
{
    return condition ? x : 0.0f;
}
// The sample at an index of the recording and the one after it, read only where the condition holds (it must).
inline std::pair<float, float> neighboursAt (const float* data, int32_t i, bool) noexcept
{
    return { data[i], data[i + 1] };
}

// How a voice reads its recording: at a place moving by a fixed step, between the two samples around it, and on
// from the loop's start once past its end. One voice reads by it (P = double, Source its samples' address) and so
// do several side by side (P four doubles, Source each one's recording by address), which is what keeps every lane
// reading the bits its voice would.
template<class P, class Source>
struct RecordingReader
{
    using Mask = decltype (std::declval<P>() < std::declval<P>());
    using Sample = decltype (toFloat (std::declval<P>()));

    P step;
    P end;     // the loop's end
    P restart; // where the loop goes on after its end: its start, past the crossfade
    P last;    // the last place with a sample after it
    Source data;

    // Between the two samples around the position, which must lie in [0, last); 0 elsewhere.
    Sample at (P position) const noexcept
    {
        const Mask inside = (position >= P (0.0)) & (position < last);
        if constexpr (std::is_same_v<Mask, bool>)
        {
            if (! inside)
                return 0.0f; // one voice tests first: a place outside could overflow the conversion to an index
        }
        const auto i = truncated (position);
        const auto fraction = toFloat (position - toDouble (i));
        const auto [a, b] = neighboursAt (data, i, inside);
        return onlyWhere (inside, a + (b - a) * fraction);
    }

    // One step on, and round the loop once past its end.
    P next (P position) const noexcept
    {
        position += step;
        return select (position >= end, restart + (position - end), position);
    }
};

// The shipped voice's reader is compiled once, with the voice (voice/VoiceModels.cpp).
extern template struct RecordingReader<double, const float*>;

template<class Maths>
struct RecordedPigModel
{
    VoiceCore core;
    SvfBand presence;
    RecordedSamples<float> samples;
    const CallSample* callSample = &noRecording; // never null
    double readPos = 0.0;
    double readStep = 1.0;
    double loopStart = 0.0;
    double loopEnd = 1.0;
    double crossfade = 0.0;
    // Made once for the note, for reading it: where the loop goes on after its end, where the crossfade into its
    // start begins (never, without a crossfade), and the last place with a sample after it.
    double loopRestart = 0.0;
    double fadeFrom = std::numeric_limits<double>::infinity();
    double lastPlace = -1.0;
    std::array<float, delaySize> delayLine {};
    int32_t writeIndex = 0;
    float harmonicBoost = 1.0f;
    int32_t harmonicCount = 5; // harmonics below 0.45 of the sample rate
    float vibratoPhase = 0.0f;

    void startNote (const NoteStart& start) noexcept
    {
        core.beginNote (start);
        callSample = start.callSample != nullptr ? start.callSample : &noRecording;

        std::fill (delayLine.begin(), delayLine.end(), 0.0f);
        writeIndex = 0;
        samples.lastTap = 0.0f;
        presence.reset();

        const double rate = (double) callSample->sampleRate;
        const double n = (double) recordingLength();
        readPos = (double) (core.variation.startSeconds * (float) rate); // 0 where the note does not vary
        takeCentre = start.call == Call::grunt ? 42.0f : start.call == Call::squeal ? 84.0f : 60.0f;
        if (core.natural)
            startWholeCall (n);
        else
            startLoop (n, rate);

        core.burstLength = nextBurstLength (core.parameters.breath, core.random);
        vibratoPhase = 0.0f;
        samples.excitationInput = samples.excitationOutput = 0.0f;
        samples.follower = 0.0f;
        samples.harmonicPhase = 0.0f;
        speedNote = -1; // the call, and with it the recording's rate and root, may differ from the last note
        pitchSemitones = std::numeric_limits<float>::quiet_NaN();

        updateControls();
        samples.delayLength = samples.delayTarget; // the tuned part starts on pitch, without a glide
    }

    // The recording held by its crossfaded sustain loop, for as long as the key is.
    void startLoop (double n, double rate) noexcept
    {
        loopStart = (double) (callSample->loopStartSeconds * (float) rate);
        if (loopStart > n - 2.0)
            loopStart = n - 2.0;
        else if (loopStart < 0.0)
            loopStart = 0.0;
        loopEnd = (double) (callSample->loopEndSeconds * (float) rate);
        if (loopEnd > n - 1.0)
            loopEnd = n - 1.0;
        else if (loopEnd < loopStart + 1.0)
            loopEnd = loopStart + 1.0;
        crossfade = std::min (0.4 * (loopEnd - loopStart), 0.03 * rate);
        loopRestart = loopStart + crossfade; // its start, past the crossfade
        fadeFrom = crossfade > 0.0 ? loopEnd - crossfade : std::numeric_limits<double>::infinity();
        lastPlace = n - 1.0;
    }

    // A take played once from its start to its end: no loop, no crossfade.
    void startWholeCall (double n) noexcept
    {
        loopStart = loopRestart = crossfade = 0.0;
        loopEnd = fadeFrom = std::numeric_limits<double>::infinity();
        lastPlace = n - 1.0;
    }

    // Whether a control step may set any of the coefficients, not only what follows the pitch, the breath and the
    // reading: when the note's expression shapes it or a knob glides.
    bool shapesAnyCoefficient() const noexcept { return core.expressive() || core.knobsGliding(); }

    void updateControls() noexcept
    {
        // Each style's step has only its own questions to ask.
        if (core.natural)
            controlStep<true>();
        else
            controlStep<false>();
    }

    template<bool natural>
    void controlStep() noexcept
    {
        core.glideKnobs();
        if constexpr (natural)
        {
            core.parameters.breath = 0.0f; // a whole call breathes as it was recorded
            if (readPos >= lastPlace)
                core.releasing = true; // the call is over: the note ends with it, however long the key is held
        }
        if (core.advanceBursts (VoiceCore::BurstOrder::recorded))
            readPos = 0.0; // every burst replays the recording from its beginning
        core.glideExpression();
        core.updateGate();

        const auto& p = core.parameters;
        const float sampleRate = core.sampleRate;
        const float dt = core.controlStepSeconds();

        vibratoPhase += 5.0f * dt;
        if (vibratoPhase >= 1.0f)
            vibratoPhase -= 1.0f;

        // In the tuned style bend and vibrato leave the recording's speed alone; age transposes it by up to half
        // an octave. A natural call follows the key and the bend at half their pitch around its take's own (a lower
        // key, a bigger pig), up to an octave either way.
        bool presenceMoved = false;
        // Timbre moves the presence peak as it moves the synthetic pig's formants.
        if (core.note != speedNote || core.pitch != speedPitch || p.age != speedAge || sampleRate != speedRate ||
            core.heard.timbre != speedTimbre || (natural && core.heard.bend != speedBend)) // these rarely change
        {
            speedNote = core.note;
            speedPitch = core.pitch;
            speedAge = p.age;
            speedRate = sampleRate;
            speedTimbre = core.heard.timbre;
            speedBend = core.heard.bend;
            readStep = (double) speedFactor<natural> (p.age) * (double) callSample->sampleRate / (double) sampleRate;
            presenceScale = 1250.0f * std::exp2 ((float) (core.note - 60) * 0.02f) * std::exp2 (-0.55f * p.age) *
                            ExpressionShape::formantFactor (core.heard.timbre) * core.variation.formantFactor;
            harmonicBoost = 1.0f + 3.0f * std::clamp ((48.0f - (float) core.note) / 24.0f, 0.0f, 1.0f);
            presenceMoved = true;
        }

        if (sampleRate != followerRate) // depends on the rate alone
        {
            followerRate = sampleRate;
            samples.followerAttack = 1.0f - std::exp (-1.0f / (sampleRate * 0.004f));
            samples.followerRelease = 1.0f - std::exp (-1.0f / (sampleRate * 0.06f));
        }

        // The tuned part follows the note with bend and vibrato. Without either the pitch stands still, and
        // what depends on it alone is left as it is.
        const float semitones =
            core.pitch + core.heard.bend + 0.9f * core.modWheel * Maths::sinTwoPi (vibratoPhase) - 69.0f;
        if (semitones != pitchSemitones || presenceMoved)
        {
            pitchSemitones = semitones;
            const float f = 440.0f * std::exp2 (semitones / 12.0f);

            samples.harmonicIncrement = f / sampleRate;
            harmonicCount = 0;
            while (harmonicCount < 5 && (float) (harmonicCount + 1) * samples.harmonicIncrement < 0.45f)
                ++harmonicCount;

            const float period = sampleRate / f;
            samples.delayTarget = std::clamp (period - 0.25f, 2.0f, 16380.0f);
            samples.feedback = std::min (std::exp (-period / (sampleRate * 0.6f)), 0.985f); // a 0.6 s decay

            presence.template setBand<Maths> (std::max (1.5f * f, presenceScale), 6.0f, sampleRate);
        }
        // The knobs as the note's pressure and timbre play them.
        const bool expressed = core.expressive(); // most notes leave the knobs as they are
        samples.presenceGain = expressed ? 0.8f * ExpressionShape::snout (p.snout, core.heard.timbre) *
                                               ExpressionShape::presenceEmphasis (core.heard.timbre)
                                         : 0.8f * p.snout;
        const float played = expressed ? ExpressionShape::roughness (p.rough, core.heard.pressure) : p.rough;
        // A natural call is rougher the harder it is played, as well as louder.
        const float rough = natural ? std::min (played + 0.35f * core.velocity, 1.0f) : played;
        core.template setDrive<Maths> (1.0f + 2.5f * rough + core.velocity * p.spike);
        core.updateEnvelope (0.05f);
    }

    // The factor on the recording's own speed for the key, the bend (natural calls only) and age.
    template<bool natural>
    float speedFactor (float age) const noexcept
    {
        if constexpr (natural)
        {
            const float keyed = std::clamp (0.5f * (core.pitch + core.heard.bend - takeCentre), -12.0f, 12.0f);
            return std::exp2 ((keyed + core.variation.pitchSemitones - 6.0f * age) / 12.0f);
        }
        const float rootHz = callSample->rootHz > 0.0f ? callSample->rootHz : 261.63f;
        const float ratio = std::clamp (VoiceMaths::hertzOfPitch (core.pitch) / rootHz, 0.25f, 1.8f);
        return std::exp2 (-0.5f * age) * ratio;
    }

    // Up to n samples between two control steps, fewer only when the note ends. The per-sample state lives
    // in locals for the run, so the compiler can keep it in registers.
    int renderRun (float* __restrict out, int n) noexcept
    {
        n = std::min (n, VoiceCore::controlInterval);
        if (n <= 0)
            return 0;

        // First the recording, then the tuned part over it, then the output chain: short loops let the
        // processor overlap consecutive samples far better than one long one.
        float recording[VoiceCore::controlInterval];
        readRecording (recording, n);

        float raw[VoiceCore::controlInterval];
        startRun();
        typename Maths::template Harmonics<float> harmonics (samples.harmonicPhase, samples.harmonicIncrement,
                                                             harmonicCount);
        DelayRing ring { delayLine.data(), writeIndex };
        auto v = samples;
        SvfBand band = presence;
        renderTunedPart (v, ring, band, harmonics, recording, raw, n);
        samples = v;
        presence = band;
        writeIndex = ring.write;

        auto chain = core.output;
        bool sounding = core.active;
        int produced = 0;
        while (produced < n)
        {
            out[produced] = chain.template next<Maths> (raw[produced], 1.0f, core.releasing, sounding);
            ++produced;
            if (! sounding)
                break; // the note has ended; what the model ran ahead no longer matters
        }
        core.output = chain;
        core.active = sounding;
        return produced;
    }

    // The blend of recording and tuned part for the run about to start, from the current tune setting.
    void startRun() noexcept
    {
        RecordedSamples<float>::blendGains (tuneBlend(), samples.feedback, harmonicBoost, samples.tunedGain,
                                            samples.recordingGain, samples.harmonicGain);
    }

    // How far the tune knob pulls the call onto the note. A natural call counts from the knob's default, 70 %: up to
    // there the take sounds as it was recorded, noise and pulse and all; above it the tuned part blends in, fully at
    // 100 %.
    float tuneBlend() const noexcept
    {
        const float tune = core.parameters.tune;
        return core.natural ? (tune - 0.7f) / 0.3f : tune;
    }

    // The samples of the recording (none without one).
    int32_t recordingLength() const noexcept { return callSample->data != nullptr ? callSample->numSamples : 0; }

    // How this voice reads its recording, alone or in a lane beside others.
    RecordingReader<double, const float*> recordingReader() const noexcept
    {
        return { readStep, loopEnd, loopRestart, lastPlace, callSample->data }; // data read only where last leaves room
    }

    // The re-pitched recording, crossfaded at equal power from the loop's end into what follows its start.
    void readRecording (float* __restrict out, int n) noexcept
    {
        double position = readPos;
        const double start = loopStart, fade = crossfade, fadeStart = fadeFrom;
        const auto reader = recordingReader();

        for (int i = 0; i < n; ++i)
        {
            float s = reader.at (position);
            if (position >= fadeStart)
            {
                const double d = position - fadeStart;
                const float w = (float) std::min (d / fade, 1.0);
                const float quarter = 0.25f * w; // theta = w pi / 2 as a fraction of a whole turn
                s = Maths::sinTwoPi (quarter) * reader.at (start + d) + Maths::cosTwoPiQuarter (quarter) * s;
            }
            position = reader.next (position);
            out[i] = s;
        }
        readPos = position;
    }

private:
    float followerRate = 0.0f; // the rate the follower coefficients were made for
    int32_t speedNote = -1;    // the key, pitch, age, rate and timbre readStep and presenceScale were made for
    float speedPitch = 0.0f;
    float speedAge = 0.0f, speedRate = 0.0f, speedTimbre = 0.0f, speedBend = 0.0f;
    float takeCentre = 60.0f; // the pitch at which a natural call plays at its take's own speed
    float presenceScale = 1250.0f;
    float pitchSemitones = 0.0f; // the pitch the tuned part's values were made for
};

using RecordedPig = RecordedPigModel<FastVoiceMaths>;
using PlainRecordedPig = RecordedPigModel<PlainVoiceMaths>;

// The shipped model is compiled once, for the processor every build assumes (voice/VoiceModels.cpp): code
// compiled for more instructions calls it rather than bring copies of its own.
extern template struct RecordedPigModel<FastVoiceMaths>;
// Its member templates too, which the class's instantiation does not cover.
extern template void RecordedPigModel<FastVoiceMaths>::controlStep<false>() noexcept;
extern template void RecordedPigModel<FastVoiceMaths>::controlStep<true>() noexcept;
extern template float RecordedPigModel<FastVoiceMaths>::speedFactor<false> (float) const noexcept;
extern template float RecordedPigModel<FastVoiceMaths>::speedFactor<true> (float) const noexcept;
} // namespace borstenspiel
