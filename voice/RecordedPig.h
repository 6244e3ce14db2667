#pragma once

#include "voice/VoiceCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

template<class Maths>
struct RecordedPigModel
{
    static constexpr int delaySize = 16384; // a power of two: indices wrap with a mask
    static constexpr int delayMask = delaySize - 1;

    VoiceCore core;
    SvfBand presence;
    const CallSample* callSample = &noRecording; // never null
    double readPos = 0.0;
    double readStep = 1.0;
    double loopStart = 0.0;
    double loopEnd = 1.0;
    double crossfade = 0.0;
    std::array<float, delaySize> delayLine {};
    int32_t writeIndex = 0;
    float delayLength = 100.0f;
    float delayTarget = 100.0f;
    float feedback = 0.9f;
    float lastTap = 0.0f;
    float excitationInput = 0.0f, excitationOutput = 0.0f; // the excitation's DC blocker
    float harmonicBoost = 1.0f;
    float harmonicPhase = 0.0f;
    float harmonicIncrement = 0.01f;
    int32_t harmonicCount = 5; // harmonics below 0.45 of the sample rate
    float follower = 0.0f;
    float followerAttack = 0.1f, followerRelease = 0.01f;
    float vibratoPhase = 0.0f;
    float presenceGain = 0.0f;

    void startNote (const NoteStart& start) noexcept
    {
        core.beginNote (start);
        callSample = start.callSample != nullptr ? start.callSample : &noRecording;

        std::fill (delayLine.begin(), delayLine.end(), 0.0f);
        writeIndex = 0;
        lastTap = 0.0f;
        presence.reset();
        readPos = 0.0;

        const double rate = (double) callSample->sampleRate;
        const double n = (double) recordingLength();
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

        core.burstLength = nextBurstLength (core.parameters.breath, core.random);
        vibratoPhase = 0.0f;
        excitationInput = excitationOutput = 0.0f;
        follower = 0.0f;
        harmonicPhase = 0.0f;
        speedNote = -1; // the call, and with it the recording's rate and root, may differ from the last note
        pitchSemitones = std::numeric_limits<float>::quiet_NaN();

        updateControls();
        delayLength = delayTarget; // the tuned part starts on pitch, without a glide
    }

    void updateControls() noexcept
    {
        if (core.advanceBursts (VoiceCore::BurstOrder::recorded))
            readPos = 0.0; // every burst replays the recording from its beginning
        core.updateGate();

        const auto& p = core.parameters;
        const float sampleRate = core.sampleRate;
        const float dt = core.controlStepSeconds();

        vibratoPhase += 5.0f * dt;
        if (vibratoPhase >= 1.0f)
            vibratoPhase -= 1.0f;

        // Bend and vibrato leave the recording's speed alone; age transposes it by up to half an octave.
        bool presenceMoved = false;
        if (core.note != speedNote || p.age != speedAge || sampleRate != speedRate) // these rarely change
        {
            speedNote = core.note;
            speedAge = p.age;
            speedRate = sampleRate;
            const float rootHz = callSample->rootHz > 0.0f ? callSample->rootHz : 261.63f;
            const float ratio =
                std::clamp (440.0f * std::exp2 ((float) (core.note - 69) / 12.0f) / rootHz, 0.25f, 1.8f);
            readStep =
                (double) (std::exp2 (-0.5f * p.age) * ratio) * (double) callSample->sampleRate / (double) sampleRate;
            presenceScale = 1250.0f * std::exp2 ((float) (core.note - 60) * 0.02f) * std::exp2 (-0.55f * p.age);
            harmonicBoost = 1.0f + 3.0f * std::clamp ((48.0f - (float) core.note) / 24.0f, 0.0f, 1.0f);
            presenceMoved = true;
        }

        if (sampleRate != followerRate) // depends on the rate alone
        {
            followerRate = sampleRate;
            followerAttack = 1.0f - std::exp (-1.0f / (sampleRate * 0.004f));
            followerRelease = 1.0f - std::exp (-1.0f / (sampleRate * 0.06f));
        }

        // The tuned part follows the note with bend and vibrato. Without either the pitch stands still, and
        // what depends on it alone is left as it is.
        const float semitones =
            (float) core.note + core.bend + 0.9f * core.modWheel * Maths::sinTwoPi (vibratoPhase) - 69.0f;
        if (semitones != pitchSemitones || presenceMoved)
        {
            pitchSemitones = semitones;
            const float f = 440.0f * std::exp2 (semitones / 12.0f);

            harmonicIncrement = f / sampleRate;
            harmonicCount = 0;
            while (harmonicCount < 5 && (float) (harmonicCount + 1) * harmonicIncrement < 0.45f)
                ++harmonicCount;

            const float period = sampleRate / f;
            delayTarget = std::clamp (period - 0.25f, 2.0f, 16380.0f);
            feedback = std::min (std::exp (-period / (sampleRate * 0.6f)), 0.985f); // a 0.6 s decay

            presence.template setBand<Maths> (std::max (1.5f * f, presenceScale), 6.0f, sampleRate);
        }
        presenceGain = 0.8f * p.snout;

        core.template setDrive<Maths> (1.0f + 2.5f * p.rough + core.velocity * p.spike);
        core.updateEnvelope (0.05f);
    }

    // Up to n samples between two control steps, fewer only when the note ends. The per-sample state lives
    // in locals for the run, so the compiler can keep it in registers.
    int renderRun (float* __restrict out, int n) noexcept
    {
        n = std::min (n, VoiceCore::controlInterval);
        if (n <= 0)
            return 0;

        // First the raw call for the whole run, then the output chain over it: two short loops let the
        // processor overlap consecutive samples far better than one long one.
        float raw[VoiceCore::controlInterval];
        renderRaw (raw, n);

        return core.template finishRun<Maths> (
            raw, [] (int) { return 1.0f; }, out, n, [] {});
    }

private:
    // The re-pitched recording, the tuned part and the presence peak: n raw samples for the output chain.
    void renderRaw (float* __restrict raw, int n) noexcept
    {
        double position = readPos;
        const double step = readStep, start = loopStart, end = loopEnd, fade = crossfade;
        const double fadeFrom = fade > 0.0 ? end - fade : std::numeric_limits<double>::infinity();
        const float* const data = callSample->data; // read only where last leaves room
        const double last = (double) recordingLength() - 1.0;
        const float target = delayTarget, loopGain = feedback;
        float length = delayLength, tap1 = lastTap, dcIn = excitationInput, dcOut = excitationOutput;
        float envelope = follower, phase = harmonicPhase;
        int32_t write = writeIndex;
        const float increment = harmonicIncrement, attack = followerAttack, decay = followerRelease;
        typename Maths::Harmonics harmonics (phase, increment, harmonicCount);
        float* const ring = delayLine.data();
        SvfBand band = presence;
        const float bandGain = presenceGain;

        const float m = std::clamp (core.parameters.tune, 0.0f, 1.0f);
        const float tunedGain = (1.0f - loopGain) * 4.0f * m;
        const float recordingGain = 1.0f - m;
        const float harmonicGain = m * 1.6f * harmonicBoost;

        for (int i = 0; i < n; ++i)
        {
            // The recording, crossfaded at equal power from the loop's end into what follows its start.
            float s = readFrom (data, last, position);
            if (position >= fadeFrom)
            {
                const double d = position - fadeFrom;
                const float w = (float) std::min (d / fade, 1.0);
                const float quarter = 0.25f * w; // theta = w pi / 2 as a fraction of a whole turn
                s = Maths::sinTwoPi (quarter) * readFrom (data, last, start + d) + Maths::cosTwoPiQuarter (quarter) * s;
            }
            position += step;
            if (position >= end)
                position = start + fade + (position - end);

            // A damped delay loop tuned to the note, excited by the recording without its DC.
            length += (target - length) * 0.05f;
            const float q = (float) write - length + (float) delaySize;
            const auto j = (int32_t) q;
            const float phi = q - (float) j;
            const float tap = (1.0f - phi) * ring[j & delayMask] + phi * ring[(j + 1) & delayMask];
            const float damped = 0.25f * tap1 + 0.75f * tap;
            tap1 = tap;
            const float e = s - dcIn + 0.995f * dcOut;
            dcIn = s;
            dcOut = e;
            const float c = e + loopGain * damped;
            ring[write] = c;
            write = (write + 1) & delayMask;

            // The recording's loudness: 4 ms up, 60 ms down.
            const float a = std::abs (s);
            envelope += (a - envelope) * (a > envelope ? attack : decay);

            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            const float h = harmonics.next (phase);

            float x = c * tunedGain + recordingGain * s + h * envelope * harmonicGain;
            x += band.process (x) * bandGain;
            raw[i] = x;
        }

        readPos = position;
        delayLength = length;
        lastTap = tap1;
        excitationInput = dcIn;
        excitationOutput = dcOut;
        follower = envelope;
        harmonicPhase = phase;
        writeIndex = write;
        presence = band;
    }

    // Interpolated between the two samples around the position, which must lie in [0, last): the test comes
    // first, so that the conversion to an index cannot overflow.
    static float readFrom (const float* data, double last, double position) noexcept
    {
        if (! (position >= 0.0 && position < last))
            return 0.0f;
        const auto i = (int32_t) position;
        const float fraction = (float) (position - (double) i);
        return data[i] + (data[i + 1] - data[i]) * fraction;
    }

    int32_t recordingLength() const noexcept { return callSample->data != nullptr ? callSample->numSamples : 0; }

    float followerRate = 0.0f; // the rate the follower coefficients were made for
    int32_t speedNote = -1;    // the key, age and rate readStep and presenceScale were made for
    float speedAge = 0.0f, speedRate = 0.0f;
    float presenceScale = 1250.0f;
    float pitchSemitones = 0.0f; // the pitch the tuned part's values were made for
};

using RecordedPig = RecordedPigModel<FastVoiceMaths>;
using PlainRecordedPig = RecordedPigModel<PlainVoiceMaths>;
} // namespace borstenspiel
