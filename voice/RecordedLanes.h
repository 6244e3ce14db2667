#pragma once

#include "voice/LaneBlocks.h"
#include "voice/RecordedPig.h"

#include <algorithm>
#include <cstdint>

// Recorded voices side by side, for any lane type L.
namespace borstenspiel
{
// Several voices' delay lines, one in each lane, each read and written as DelayRing does it.
template<class L>
struct DelayRings
{
    using Ints = typename L::Ints;

    float* rings[L::count];
    Ints write;

    L tap (L length) const noexcept
    {
        const L q = toFloat (write) - length + L ((float) delaySize);
        const Ints j = truncated (q);
        const L phi = q - toFloat (j);
        const L here = fromRings (rings, j & Ints (delayMask));
        const L next = fromRings (rings, (j + Ints (1)) & Ints (delayMask));
        return (L (1.0f) - phi) * here + phi * next;
    }

    void push (L value) noexcept
    {
        alignas (32) int32_t at[L::count];
        alignas (32) float values[L::count];
        write.store (at);
        value.store (values);
        for (int i = 0; i < L::count; ++i)
            rings[i][at[i]] = values[i];
        write = (write + Ints (1)) & Ints (delayMask);
    }
};

// Presence filters, one in each lane.
template<class L>
struct BandPassLanes
{
    L s1 = 0.0f, s2 = 0.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;

    L process (L x) noexcept { return bandPassStep (s1, s2, a1, a2, a3, k, x); }

    // Calls f (lanes, voice's) for every coefficient, then for every state value: the lists by which the voices'
    // filters are gathered into lanes and back.
    template<class Lanes, class Band, class F>
    static void forEachCoefficient (Lanes& a, Band& b, F&& f) noexcept
    {
        f (a.a1, b.a1);
        f (a.a2, b.a2);
        f (a.a3, b.a3);
        f (a.k, b.k);
    }
    template<class Lanes, class Band, class F>
    static void forEachStateValue (Lanes& a, Band& b, F&& f) noexcept
    {
        f (a.s1, b.s1);
        f (a.s2, b.s2);
    }
};

// Each lane's voice reading its own recording, one voice after the other, for any lane type. A lane that repeats
// another voice's (to fill the group) copies its recording rather than read it a second time.
template<class L>
struct RecordingReaders
{
    static constexpr int width = L::count;

    void gather (int, const RecordedPig&) noexcept {}
    void scatter (int, RecordedPig&) const noexcept {}

    void read (RecordedPig* const* models, L* recording, int n) noexcept
    {
        float samples[L::count][VoiceCore::controlInterval];
        const float* rows[L::count];
        for (int i = 0; i < width; ++i)
        {
            if (i > 0 && models[i] == models[0])
                std::copy (samples[0], samples[0] + n, samples[i]);
            else
                models[i]->readRecording (samples[i], n);
            rows[i] = samples[i];
        }
        for (int k = 0; k < n; ++k)
            recording[k] = L::column (rows, k);
    }
};

// Several recorded voices' per-sample work side by side. Each voice reads its own recording; the tuned part, the
// presence peak and the output chain run in lanes.
template<class L>
struct RecordedLanes
{
    using Lanes = L;
    using Model = RecordedPig;
    using Mask = typename L::Mask;
    static constexpr int width = L::count;

    RecordedSamples<L> samples;
    OutputChain<L> output;
    BandPassLanes<L> presence;
    DelayRings<L> rings {};
    VoiceMaths::RotatingHarmonics<L> harmonics;
    RecordingReaders<L> reading;
    Mask releasing {}, sounding {};
    float stepIncrement[L::count] {}; // what each lane's harmonic step was made for
    int stepCount[L::count] {};

    void gather (int i, Model& m) noexcept
    {
        gatherControls (i, m);
        stepCount[i] = -1; // no step made yet
        RecordedSamples<float>::forEachStateValue (samples, m.samples, IntoLane<L> { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, IntoLane<L> { i });
        BandPassLanes<L>::forEachStateValue (presence, m.presence, IntoLane<L> { i });
        rings.rings[i] = m.delayLine.data();
        rings.write.setLane (i, (uint32_t) m.writeIndex);
        setLane (releasing, i, m.core.releasing);
        setLane (sounding, i, m.core.active);
    }

    void gatherControls (int i, const Model& m) noexcept
    {
        RecordedSamples<float>::forEachCoefficient (samples, m.samples, IntoLane<L> { i });
        OutputChain<float>::forEachCoefficient (output, m.core.output, IntoLane<L> { i });
        BandPassLanes<L>::forEachCoefficient (presence, m.presence, IntoLane<L> { i });
        reading.gather (i, m);                    // a burst starts the recording again
        setLane (releasing, i, m.core.releasing); // and a natural call's end ends its note
    }

    // What a control step can change once the block's first one has run: the tuned part's pitch, the presence
    // peak that follows it, the breath gate, where and how fast the recording is read, and whether a natural call
    // is over.
    void gatherStepControls (int i, const Model& m) noexcept
    {
        RecordedSamples<float>::forEachPitchCoefficient (samples, m.samples, IntoLane<L> { i });
        output.gateTarget.setLane (i, m.core.output.gateTarget);
        BandPassLanes<L>::forEachCoefficient (presence, m.presence, IntoLane<L> { i });
        reading.gather (i, m);
        if (m.core.natural) // a natural call's end may end its note at any step
            setLane (releasing, i, m.core.releasing);
    }

    void scatter (int i, Model& m) const noexcept
    {
        RecordedSamples<float>::forEachStateValue (samples, m.samples, OutOfLane<L> { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, OutOfLane<L> { i });
        BandPassLanes<L>::forEachStateValue (presence, m.presence, OutOfLane<L> { i });
        m.writeIndex = (int32_t) rings.write.lane (i);
        reading.scatter (i, m);
        m.core.active = lane (sounding, i);
    }

    // A run begins with the blend from the tune knob and the harmonics started afresh, as the voice does it.
    void beginRun (int i, Model& m) noexcept
    {
        m.startRun();
        RecordedSamples<float>::forEachRunGain (samples, m.samples, IntoLane<L> { i });
        harmonics.startPhase (samples.harmonicPhase.lane (i), i);
        const float increment = samples.harmonicIncrement.lane (i);
        if (increment != stepIncrement[i] || m.harmonicCount != stepCount[i]) // the pitch rarely moves
        {
            stepIncrement[i] = increment;
            stepCount[i] = m.harmonicCount;
            harmonics.setStep (increment, m.harmonicCount, i);
        }
    }
    void endRun (int) noexcept {}
    // The control step may start the recording again at a burst.
    void beforeControls (int i, Model& m) const noexcept { reading.scatter (i, m); }
    // Every control step is the voice's own.
    static constexpr bool stepsTogether = false;

    // n samples of all lanes (at most a control interval).
    void render (Model* const* models, L* __restrict out, int n, RunEnds<L>& ends) noexcept
    {
        L recording[VoiceCore::controlInterval];
        reading.read (models, recording, n);

        L raw[VoiceCore::controlInterval];
        renderTunedPart (samples, rings, presence, harmonics, recording, raw, n);

        auto chain = output;
        const Mask before = sounding;
        Mask stillSounding = sounding;
        if (anyLane (releasing))
        {
            for (int k = 0; k < n; ++k)
            {
                out[k] = chain.template next<FastVoiceMaths> (raw[k], 1.0f, releasing, stillSounding);
                ends.soundingAfter[k] = stillSounding;
            }
        }
        else
        {
            for (int k = 0; k < n; ++k) // held notes: nothing ends
                out[k] = chain.template nextHeld<FastVoiceMaths> (raw[k], 1.0f);
        }
        output = chain;
        sounding = stillSounding;
        ends.find (before, stillSounding, n);
    }
};
} // namespace borstenspiel
