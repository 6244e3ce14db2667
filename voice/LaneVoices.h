#pragma once

#include "voice/LaneRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The voices' per-sample work side by side, written once for any lane type L (sse2::FloatLanes or
// avx2::FloatLanes) and compiled once for each, in voice/FourLaneVoices.cpp and voice/EightLaneVoices.cpp. Every
// template here takes the lane type, so each instruction set's copy has names of its own.
namespace borstenspiel
{
// Generators side by side, each lane the same stream its own Xorshift32 would give.
template<class L>
struct XorshiftLanes
{
    typename L::Ints state;

    uint32_t lane (int i) const noexcept { return state.lane (i); }
    void setLane (int i, uint32_t value) noexcept { state.setLane (i, value); }

    L next() noexcept
    {
        state = state ^ shiftedLeft (state, 13);
        state = state ^ shiftedRight (state, 17);
        state = state ^ shiftedLeft (state, 5);
        // The unsigned value as a float, rounded once as the single conversion rounds it: both 16-bit halves
        // convert exactly, and so does the scaling of the upper one, leaving one rounding in the sum.
        const L high = toFloat (shiftedRight (state, 16)) * L (65536.0f);
        const L low = toFloat (state & typename L::Ints (0xffff));
        return (high + low) * L (4.6566128730773926e-10f) - L (1.0f);
    }
};

// The six bands of several voices, one voice in each lane: the same step per band as SixBandBank's, and its sum
// of the weighted bands in the same order, so every lane gives what its voice's own bank would.
template<class L>
struct SixBandLanes
{
    L s1[bandCount], s2[bandCount];
    L a1[bandCount], warp[bandCount], weight[bandCount];

    // Lane i from a voice's bank, or the other way round.
    void gatherCoefficients (int i, const SixBandBank& bank) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            a1[b].setLane (i, bank.a1[b]);
            warp[b].setLane (i, bank.warp[b]);
            weight[b].setLane (i, bank.weight[b]);
        }
    }
    // The values that follow the bands' frequencies; the weights follow the gains and qualities alone.
    void gatherFrequencies (int i, const SixBandBank& bank) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            a1[b].setLane (i, bank.a1[b]);
            warp[b].setLane (i, bank.warp[b]);
        }
    }
    void gatherState (int i, const SixBandBank& bank) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            s1[b].setLane (i, bank.s1[b]);
            s2[b].setLane (i, bank.s2[b]);
        }
    }
    // The frequencies' coefficients back to a voice's bank, which remakes them all at its own next step (a NaN
    // never compares equal to what they are made for).
    void scatterFrequencies (int i, SixBandBank& bank) const noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            bank.a1[b] = a1[b].lane (i);
            bank.warp[b] = warp[b].lane (i);
        }
        for (float& f : bank.madeForF)
            f = std::numeric_limits<float>::quiet_NaN();
    }
    void scatterState (int i, SixBandBank& bank) const noexcept
    {
        for (int b = 0; b < bandCount; ++b)
        {
            bank.s1[b] = s1[b].lane (i);
            bank.s2[b] = s2[b].lane (i);
        }
    }

    // A run of samples through the six bands, in place. The bank's two vectors hold bands 0-3 and 4-5 with two
    // silent lanes; it adds them lane by lane, then the halves, then the pairs: ((0 + 4) + (2 + 0)) +
    // ((1 + 5) + (3 + 0)), the sum taken here.
    struct Run
    {
        SixBandLanes& bank;

        explicit Run (SixBandLanes& b) noexcept
            : bank (b)
        {
        }

        void processRun (L* x, int n) noexcept
        {
            L s1[bandCount], s2[bandCount];
            for (int b = 0; b < bandCount; ++b)
            {
                s1[b] = bank.s1[b];
                s2[b] = bank.s2[b];
            }
            const L zero = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const L input = x[i];
                L t[bandCount];
                for (int b = 0; b < bandCount; ++b)
                    t[b] = step (input, s1[b], s2[b], b);
                x[i] = ((t[0] + t[4]) + (t[2] + zero)) + ((t[1] + t[5]) + (t[3] + zero));
            }
            for (int b = 0; b < bandCount; ++b)
            {
                bank.s1[b] = s1[b];
                bank.s2[b] = s2[b];
            }
        }

        void finish() noexcept {}

    private:
        // One trapezoidal step of band i, as SixBandBank takes it; its weighted band output.
        L step (L x, L& s1, L& s2, int i) const noexcept
        {
            const L g = bank.warp[i];
            const L u = s1 + g * (x - s2);
            const L bp = bank.a1[i] * u;
            const L lp = s2 + g * bp;
            s1 = (bp + bp) - s1;
            s2 = (lp + lp) - s2;
            return bank.weight[i] * bp;
        }
    };
};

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
};

// Moving values between one voice (float, bool) and lane i of several (L, its mask).
template<class L>
struct IntoLane
{
    int index;
    void operator() (L& lanes, const float& value) const noexcept { lanes.setLane (index, value); }
    void operator() (typename L::Mask& lanes, const bool& value) const noexcept { setLane (lanes, index, value); }
};

template<class L>
struct OutOfLane
{
    int index;
    void operator() (const L& lanes, float& value) const noexcept { value = lanes.lane (index); }
    void operator() (const typename L::Mask& lanes, bool& value) const noexcept { value = lane (lanes, index); }
};

// Where in a run of n samples each lane's note ended: after the sample in which its envelope ran out. The
// lanes keep what sounded after every sample; the run is searched only when a note ended in it.
template<class L>
struct RunEnds
{
    using Mask = typename L::Mask;

    int written[L::count];
    Mask soundingAfter[VoiceCore::controlInterval];

    void find (Mask before, Mask after, int n) noexcept
    {
        for (auto& w : written)
            w = n;
        if (! anyLane (before != after))
            return;
        for (int i = 0; i < L::count; ++i)
        {
            if (! lane (before, i) || lane (after, i))
                continue;
            int k = 0;
            while (lane (soundingAfter[k], i))
                ++k;
            written[i] = k + 1;
        }
    }
};

// The lowest lane whose bit is set (bit i for lane i; one must be).
inline int lowestLane (unsigned bits) noexcept
{
    return __builtin_ctz (bits);
}

// The library's function f of the lanes in a mask, one lane at a time: the very values a voice's own step gets.
// The other lanes keep x.
template<class L, class F>
L laneByLane (L x, typename L::Mask which, F&& f) noexcept
{
    alignas (32) float values[L::count];
    x.store (values);
    for (int i = 0; i < L::count; ++i)
        if (lane (which, i))
            values[i] = f (values[i]);
    return L::load (values);
}

// What synthetic voices' control steps move once each voice's first step in the block has set the rest, several
// voices' steps at once. Within a block the knobs, the velocity, the call, the bend and the rate stand still, and
// a voice whose pressure and timbre are as constructed moves only its clocks, vibrato and wander and what follows
// them: the pitch the saws glide to, the band frequencies and the breath gate. A step that would draw from the
// random stream (a new wander target or breath burst) is the voice's own.
template<class L>
struct SyntheticSteps
{
    using Mask = typename L::Mask;
    using Model = SyntheticPig;

    // What moves from step to step.
    L noteTime = 0.0f, burstTime = 0.0f, vibratoPhase = 0.0f, wander = 0.0f;
    L wanderCountdown = 0.0f; // whole numbers, exact in a float
    // What the voice's own step left standing.
    L burstLength = 0.0f, wanderTarget = 0.0f, openGate = 1.0f, stepSeconds = 0.0f, sampleRate = 48000.0f;
    L pitch = 60.0f, vibratoWheel = 0.0f, rough = 0.0f, roughWander = 0.0f, spike = 0.0f, velocity = 1.0f;
    L releaseDrop = 0.0f, detuneUp = 1.0f, detuneDown = 1.0f, formantScale = 1.0f;
    L damping[bandCount] {};
    Mask drawsBurst {}, grunt {}, squeal {}, oink {};
    Mask held {}; // lanes holding their voice's step values: from the first step taken here to its next own one

    static constexpr Call calls[] = { Call::grunt, Call::squeal, Call::oink };
    Mask& callMask (Call c) noexcept { return c == Call::grunt ? grunt : c == Call::squeal ? squeal : oink; }
    Mask callMask (Call c) const noexcept { return c == Call::grunt ? grunt : c == Call::squeal ? squeal : oink; }

    // Lane i from a voice, as its own step left it.
    void gather (int i, const Model& m) noexcept
    {
        const auto& core = m.core;
        const auto& p = core.parameters;
        noteTime.setLane (i, m.noteTime);
        burstTime.setLane (i, core.burstTime);
        vibratoPhase.setLane (i, m.vibratoPhase);
        wander.setLane (i, m.wander);
        wanderCountdown.setLane (i, (float) m.wanderCountdown);
        burstLength.setLane (i, core.burstLength);
        wanderTarget.setLane (i, m.wanderTarget);
        openGate.setLane (i, core.openGate);
        stepSeconds.setLane (i, core.controlStepSeconds());
        sampleRate.setLane (i, core.sampleRate);
        pitch.setLane (i, core.pitch + core.bend);
        vibratoWheel.setLane (i, 0.9f * core.modWheel);
        rough.setLane (i, p.rough);
        roughWander.setLane (i, 0.1f * p.rough);
        spike.setLane (i, p.spike);
        velocity.setLane (i, core.velocity);
        releaseDrop.setLane (i, Model::releaseDropDepth (m.call, p.spike));
        const float detune = Model::detuneOf (m.call, p.rough);
        detuneUp.setLane (i, 1.0f + detune);
        detuneDown.setLane (i, 1.0f - detune);
        formantScale.setLane (i, m.formantScaleNow());
        for (int b = 0; b < bandCount; ++b)
            damping[b].setLane (i, 1.0f / m.bands.madeForQ[b]); // the qualities the bands were last made for
        setLane (drawsBurst, i, core.burstLength <= 0.0f && p.breath >= 0.02f);
        for (const Call c : calls)
            setLane (callMask (c), i, false);
        setLane (callMask (m.call == Call::grunt || m.call == Call::squeal ? m.call : Call::oink), i, true);
        setLane (held, i, true);
    }

    void scatter (int i, Model& m) const noexcept
    {
        m.noteTime = noteTime.lane (i);
        m.core.burstTime = burstTime.lane (i);
        m.vibratoPhase = vibratoPhase.lane (i);
        m.wander = wander.lane (i);
        m.wanderCountdown = (int32_t) wanderCountdown.lane (i);
    }

    // Of the given lanes, those whose next step draws nothing from the random stream.
    Mask steady (Mask lanes, Mask releasing) const noexcept
    {
        const L tau = burstTime + stepSeconds;
        const Mask renewsBurst = (burstLength > L (0.0f)) & (tau >= burstLength) & ! releasing;
        return lanes & ! (wanderCountdown <= L (1.0f)) & ! renewsBurst & ! drawsBurst;
    }

    // What a steady control step gives each lane: the saws' targets, the band frequencies' coefficients and the
    // gate target it sets, and the clocks, vibrato and wander after it.
    struct Outcome
    {
        L target1, target2, gateTarget;
        L a1[bandCount], warp[bandCount];
        L noteTime, burstTime, wander, wanderCountdown, vibratoPhase;
    };
    // The next steps of lanes not yet due, taken with the steps of lanes that were: held until each lane's own
    // control clock comes round. Only a held note's lanes step ahead, for its release's progress stands still.
    Outcome ahead {};
    Mask pending {};

    // One control step of the given steady lanes, as each voice's own would take it.
    Outcome outcome (Mask lanes, Mask releasing, L releaseProgress) const noexcept
    {
        Outcome o;
        const L time = noteTime + stepSeconds;
        const L tau = burstTime + stepSeconds;
        const L wandered = wander + (wanderTarget - wander) * L (0.02f);
        const L glide = oinkGlide (tau);

        L f1 = 0.0f, f2 = 0.0f, f3 = 0.0f, vibratoRate = 0.0f, vibratoDepth = 0.0f, contour = 0.0f;
        const auto exp = [] (float x) { return std::exp (x); };
        for (const Call c : calls)
        {
            const Mask these = callMask (c);
            const Mask stepping = lanes & these;
            if (! anyLane (stepping))
                continue;
            const auto voicing = CallVoicingOf<L>::forCall (c, glide, rough, velocity);
            f1 = select (these, voicing.f1, f1);
            f2 = select (these, voicing.f2, f2);
            f3 = select (these, voicing.f3, f3);
            vibratoRate = select (these, voicing.vibratoRate, vibratoRate);
            vibratoDepth = select (these, voicing.vibratoDepth, vibratoDepth);
            const L callContour =
                pitchContour (c, tau, spike, velocity, [stepping, exp] (L x) { return laneByLane (x, stepping, exp); });
            contour = select (these, callContour, contour);
        }

        const L depth = vibratoWheel + vibratoFadeIn (time) * vibratoDepth;
        L phase = vibratoPhase + vibratoRate * stepSeconds;
        phase = select (phase >= L (1.0f), phase - L (1.0f), phase);
        const L semitones = pitch + contour + depth * VoiceMaths::sinTwoPiOfLanes (phase) + roughWander * wandered -
                            releaseProgress * releaseDrop;
        const L f0 = VoiceMaths::hertzOfPitch (
            semitones, [lanes] (L x) { return laneByLane (x, lanes, [] (float y) { return std::exp2 (y); }); });

        o.target1 = sawIncrement (detuneUp, f0, sampleRate);
        o.target2 = sawIncrement (detuneDown, f0, sampleRate);
        o.gateTarget = select (VoiceCore::breathesIn (tau, burstLength, releasing), L (0.0f), openGate);

        CallVoicingOf<L> formants {};
        formants.f1 = f1;
        formants.f2 = f2;
        formants.f3 = f3;
        L frequencies[bandCount];
        bandFrequencies (formants, f0, formantScale, frequencies);
        for (int b = 0; b < bandCount; ++b)
            bandCoefficients (frequencies[b], damping[b], sampleRate, o.a1[b], o.warp[b]);

        o.noteTime = time;
        o.burstTime = tau;
        o.wander = wandered;
        o.wanderCountdown = wanderCountdown - L (1.0f);
        o.vibratoPhase = phase;
        return o;
    }

    // A step's outcome into the given lanes.
    void take (Mask lanes, const Outcome& o, SyntheticSamples<L>& samples, OutputChain<L>& output,
               SixBandLanes<L>& bands) noexcept
    {
        samples.target1 = select (lanes, o.target1, samples.target1);
        samples.target2 = select (lanes, o.target2, samples.target2);
        output.gateTarget = select (lanes, o.gateTarget, output.gateTarget);
        for (int b = 0; b < bandCount; ++b)
        {
            bands.a1[b] = select (lanes, o.a1[b], bands.a1[b]);
            bands.warp[b] = select (lanes, o.warp[b], bands.warp[b]);
        }
        noteTime = select (lanes, o.noteTime, noteTime);
        burstTime = select (lanes, o.burstTime, burstTime);
        wander = select (lanes, o.wander, wander);
        wanderCountdown = select (lanes, o.wanderCountdown, wanderCountdown);
        vibratoPhase = select (lanes, o.vibratoPhase, vibratoPhase);
    }

    // A step's outcome kept for the given lanes, which step later.
    void keepAhead (Mask lanes, const Outcome& o) noexcept
    {
        const auto keep = [lanes] (L& kept, L value) { kept = select (lanes, value, kept); };
        keep (ahead.target1, o.target1);
        keep (ahead.target2, o.target2);
        keep (ahead.gateTarget, o.gateTarget);
        for (int b = 0; b < bandCount; ++b)
        {
            keep (ahead.a1[b], o.a1[b]);
            keep (ahead.warp[b], o.warp[b]);
        }
        keep (ahead.noteTime, o.noteTime);
        keep (ahead.burstTime, o.burstTime);
        keep (ahead.wander, o.wander);
        keep (ahead.wanderCountdown, o.wanderCountdown);
        keep (ahead.vibratoPhase, o.vibratoPhase);
        pending = pending | lanes;
    }

    // One control step of the lanes due, taken with the next steps of the lanes ahead, which are kept for later.
    void step (Mask lanes, Mask laneAhead, Mask releasing, L releaseProgress, SyntheticSamples<L>& samples,
               OutputChain<L>& output, SixBandLanes<L>& bands) noexcept
    {
        const Outcome o = outcome (lanes | laneAhead, releasing, releaseProgress);
        take (lanes, o, samples, output, bands);
        if (anyLane (laneAhead))
            keepAhead (laneAhead, o);
    }

    // The steps of the given lanes taken ahead, now that their clocks have come round.
    void stepTakenAhead (Mask lanes, SyntheticSamples<L>& samples, OutputChain<L>& output,
                         SixBandLanes<L>& bands) noexcept
    {
        take (lanes, ahead, samples, output, bands);
        pending = pending & ! lanes;
    }
};

// Several synthetic voices' per-sample work side by side, and their steady control steps (SyntheticSteps). The
// voices keep everything else: every other control step, random draws for bursts and wander, calls and note life
// run on the voice itself.
template<class L>
struct SyntheticLanes
{
    using Lanes = L;
    using Model = SyntheticPig;
    using Mask = typename L::Mask;

    SyntheticSamples<L> samples;
    OutputChain<L> output;
    SixBandLanes<L> bands;
    SyntheticSteps<L> steps;
    XorshiftLanes<L> random {};
    Mask releasing {}, sounding {};
    L releaseStep = 0.0f;
    L runLength = 0.0f; // samples since each lane's run began: where its tremolo stands

    void gather (int i, const Model& m) noexcept
    {
        gatherControls (i, m);
        SyntheticSamples<float>::forEachStateValue (samples, m.samples, IntoLane<L> { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, IntoLane<L> { i });
        bands.gatherState (i, m.bands);
        setLane (releasing, i, m.core.releasing);
        setLane (sounding, i, m.core.active);
    }

    void gatherControls (int i, const Model& m) noexcept
    {
        SyntheticSamples<float>::forEachCoefficient (samples, m.samples, IntoLane<L> { i });
        OutputChain<float>::forEachCoefficient (output, m.core.output, IntoLane<L> { i });
        bands.gatherCoefficients (i, m.bands);
        random.setLane (i, m.core.random.state); // the control step draws from the same stream
        setLane (steps.held, i, false);
        setLane (steps.pending, i, false);
    }

    // What a control step can change once the block's first one has run: the pitch the saws glide to, the band
    // frequencies, the breath gate and the random stream.
    void gatherStepControls (int i, const Model& m) noexcept
    {
        samples.target1.setLane (i, m.samples.target1);
        samples.target2.setLane (i, m.samples.target2);
        output.gateTarget.setLane (i, m.core.output.gateTarget);
        bands.gatherFrequencies (i, m.bands);
        random.setLane (i, m.core.random.state);
        setLane (steps.held, i, false);
        setLane (steps.pending, i, false);
    }

    void scatter (int i, Model& m) const noexcept
    {
        SyntheticSamples<float>::forEachStateValue (samples, m.samples, OutOfLane<L> { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, OutOfLane<L> { i });
        bands.scatterState (i, m.bands);
        m.core.random.state = random.lane (i);
        m.core.active = lane (sounding, i);
        if (! lane (steps.held, i))
            return;
        // What the steps taken here moved.
        steps.scatter (i, m);
        m.samples.target1 = samples.target1.lane (i);
        m.samples.target2 = samples.target2.lane (i);
        m.core.output.gateTarget = output.gateTarget.lane (i);
        bands.scatterFrequencies (i, m.bands);
    }

    // A run of the voice's own begins and ends: at its control steps and where a block begins and ends.
    void beginRun (int i, Model&) noexcept
    {
        runLength.setLane (i, 0.0f);
        releaseStep.setLane (i, 1.0f - output.releaseFactor.lane (i));
    }
    void endRun (int i) noexcept
    {
        samples.tremoloPhase.setLane (i, VoiceMaths::tremoloPhaseAfter (samples.tremoloPhase.lane (i),
                                                                        samples.tremoloIncrement.lane (i),
                                                                        (int) runLength.lane (i)));
    }

    // The control step reads how far the release has come, and draws its wander and bursts from the stream the
    // samples draw their noise from.
    void beforeControls (int i, Model& m) const noexcept
    {
        m.samples.releaseProgress = samples.releaseProgress.lane (i);
        m.core.random.state = random.lane (i);
        if (lane (steps.held, i))
            steps.scatter (i, m);
    }

    // Of the given lanes, whose voices' coefficients stand still but for what follows the pitch, those whose next
    // control step can be taken with the others'. A lane's step values come from its voice when first needed,
    // and so do those of the spare lanes that repeat it.
    static constexpr bool stepsTogether = true;
    Mask steadyLanes (Mask candidates, Model* const* models) noexcept
    {
        for (unsigned toGather = laneBits (candidates & ! steps.held); toGather != 0; toGather &= toGather - 1)
        {
            const int i = lowestLane (toGather);
            for (int j = i; j < L::count; ++j)
                if (models[j] == models[i])
                    steps.gather (j, *models[j]);
        }
        return steps.steady (candidates, releasing);
    }
    // Of the given lanes, not yet due, those whose next control step can be taken now and kept until it is due:
    // held notes whose next step is steady and not yet taken.
    Mask steadyAhead (Mask candidates, Model* const* models) noexcept
    {
        return steadyLanes (candidates & ! releasing & ! steps.pending, models);
    }
    Mask stepsAhead() const noexcept { return steps.pending; }

    // The next control step of the given lanes, all at once, and that of the lanes ahead, kept for later: each
    // due lane's run ends and a new one begins.
    void stepTogether (Mask lanes, Mask laneAhead) noexcept
    {
        endRuns (lanes);
        steps.step (lanes, laneAhead, releasing, samples.releaseProgress, samples, output, bands);
    }
    // The steps the given lanes took ahead, now due.
    void stepTakenAhead (Mask lanes) noexcept
    {
        endRuns (lanes);
        steps.stepTakenAhead (lanes, samples, output, bands);
    }
    void endRuns (Mask lanes) noexcept
    {
        samples.tremoloPhase = select (
            lanes, VoiceMaths::tremoloPhaseAfterOfLanes (samples.tremoloPhase, samples.tremoloIncrement, runLength),
            samples.tremoloPhase);
        runLength = select (lanes, L (0.0f), runLength);
    }

    // n samples of all lanes (at most a control interval).
    void render (Model* const*, L* __restrict out, int n, RunEnds<L>& ends) noexcept
    {
        L banded[VoiceCore::controlInterval];
        typename SixBandLanes<L>::Run filters (bands);
        renderSyntheticSource (samples, random, filters, banded, n);
        filters.finish();

        // Each lane's tremolo where its own run has come to, as its voice works it out: the phase k samples
        // into the run, wrapped once.
        L tremoloGain[VoiceCore::controlInterval];
        L k = runLength;
        for (int i = 0; i < n; ++i)
        {
            k += 1.0f;
            tremoloGain[i] = VoiceMaths::tremoloGainOfLanes (samples.tremoloPhase, samples.tremoloIncrement,
                                                             samples.tremoloDepth, k);
        }
        runLength = k;

        auto chain = output;
        const Mask before = sounding;
        Mask stillSounding = sounding;
        if (anyLane (releasing))
        {
            L progress = samples.releaseProgress;
            const L step = releaseStep;
            for (int i = 0; i < n; ++i)
            {
                out[i] = finishSyntheticSample<FastVoiceMaths> (chain, progress, banded[i], tremoloGain[i], step,
                                                                releasing, stillSounding);
                ends.soundingAfter[i] = stillSounding;
            }
            samples.releaseProgress = progress;
        }
        else
        {
            // Held notes: nothing ends and the release's pitch drop stands still.
            for (int i = 0; i < n; ++i)
                out[i] = chain.template nextHeld<FastVoiceMaths> (banded[i], tremoloGain[i]);
        }
        output = chain;
        sounding = stillSounding;
        ends.find (before, stillSounding, n);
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
        presence.s1.setLane (i, m.presence.s1);
        presence.s2.setLane (i, m.presence.s2);
        rings.rings[i] = m.delayLine.data();
        rings.write.setLane (i, (uint32_t) m.writeIndex);
        setLane (releasing, i, m.core.releasing);
        setLane (sounding, i, m.core.active);
    }

    void gatherControls (int i, const Model& m) noexcept
    {
        RecordedSamples<float>::forEachCoefficient (samples, m.samples, IntoLane<L> { i });
        OutputChain<float>::forEachCoefficient (output, m.core.output, IntoLane<L> { i });
        presence.a1.setLane (i, m.presence.a1);
        presence.a2.setLane (i, m.presence.a2);
        presence.a3.setLane (i, m.presence.a3);
        presence.k.setLane (i, m.presence.k);
        reading.gather (i, m); // a burst starts the recording again
    }

    // What a control step can change once the block's first one has run: the tuned part's pitch, the presence
    // peak that follows it, the breath gate and where the recording is read.
    void gatherStepControls (int i, const Model& m) noexcept
    {
        samples.delayTarget.setLane (i, m.samples.delayTarget);
        samples.feedback.setLane (i, m.samples.feedback);
        samples.harmonicIncrement.setLane (i, m.samples.harmonicIncrement);
        output.gateTarget.setLane (i, m.core.output.gateTarget);
        presence.a1.setLane (i, m.presence.a1);
        presence.a2.setLane (i, m.presence.a2);
        presence.a3.setLane (i, m.presence.a3);
        presence.k.setLane (i, m.presence.k);
        reading.gather (i, m);
    }

    void scatter (int i, Model& m) const noexcept
    {
        RecordedSamples<float>::forEachStateValue (samples, m.samples, OutOfLane<L> { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, OutOfLane<L> { i });
        m.presence.s1 = presence.s1.lane (i);
        m.presence.s2 = presence.s2.lane (i);
        m.writeIndex = (int32_t) rings.write.lane (i);
        reading.scatter (i, m);
        m.core.active = lane (sounding, i);
    }

    // A run begins with the blend from the tune knob and the harmonics started afresh, as the voice does it.
    void beginRun (int i, Model& m) noexcept
    {
        m.startRun();
        samples.tunedGain.setLane (i, m.samples.tunedGain);
        samples.recordingGain.setLane (i, m.samples.recordingGain);
        samples.harmonicGain.setLane (i, m.samples.harmonicGain);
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

// Up to a register's width of voices of one model rendered side by side, each lane following its own voice's
// control clock. A group with fewer voices fills its spare lanes with copies of its first, whose results are not
// used.
template<class Lanes>
class LaneGroup
{
public:
    using Model = typename Lanes::Model;
    using L = typename Lanes::Lanes;
    using Mask = typename L::Mask;
    static constexpr int width = L::count;

    void begin (Model* const* voiceModels, int count) noexcept
    {
        for (int i = 0; i < width; ++i)
            models[i] = voiceModels[i < count ? i : 0];
        live = (1u << count) - 1;
        spares = ((1u << width) - 1) & ~live;
        settled = 0;
        calm = 0;
        for (int i = 0; i < width; ++i)
        {
            lanes.gather (i, *models[i]);
            lanes.beginRun (i, *models[i]);
        }
    }

    // The next len samples (at most a stretch) into each voice's row; produced[i] says how many lane i wrote
    // before its note ended.
    void render (float* const* rows, int len, int* produced) noexcept
    {
        for (int i = 0; i < width; ++i)
            produced[i] = 0;

        int position = 0;
        while (position < len && live != 0)
        {
            unsigned due = 0;
            for (unsigned each = live; each != 0; each &= each - 1)
            {
                const int i = lowestLane (each);
                if (models[i]->core.controlStepDue())
                    due |= 1u << i;
            }
            if (due != 0)
                stepControls (due);

            int n = len - position;
            for (unsigned each = live; each != 0; each &= each - 1)
                n = std::min (n, models[lowestLane (each)]->core.samplesBeforeControlStep());

            RunEnds<L> ends;
            lanes.render (models, rendered + position, n, ends);
            for (unsigned each = live; each != 0; each &= each - 1)
            {
                // A lane whose note ended wrote its last sample where its envelope ran out.
                const int i = lowestLane (each);
                produced[i] += ends.written[i];
                models[i]->core.advanceControlClock (ends.written[i]);
            }
            live &= laneBits (lanes.sounding);
            position += n;
        }
        toRows (rows, position, produced);
    }

    // Hands every voice its state back; says which notes ended.
    void end (bool* noteEnded) noexcept
    {
        for (int i = 0; i < width; ++i)
        {
            if (isSpare (i))
                continue;
            lanes.endRun (i);
            lanes.scatter (i, *models[i]);
            noteEnded[i] = (live >> i & 1u) == 0;
        }
    }

private:
    Lanes lanes;
    L rendered[LaneWork::stretch]; // the lanes' samples of the stretch, before they go to the rows
    float spareRow[LaneWork::stretch];
    Model* models[L::count] {};
    // Bit i for lane i: the spare lanes; the real ones whose notes have not ended; those whose voices have had a
    // control step in this block; and of those, the ones whose pressure and timbre did not shape it.
    unsigned spares = 0, live = 0, settled = 0, calm = 0;

    // The stretch's first n samples to the voices' rows, a register's width of samples at a time and the rest
    // lane by lane; spare lanes write into a row of their own. A lane whose note ended wrote on past its end into
    // its own row, where nothing is mixed; a lane has nothing past the group's last rendered sample.
    void toRows (float* const* rows, int n, const int* produced) noexcept
    {
        float* laneRows[L::count];
        for (int i = 0; i < width; ++i)
            laneRows[i] = isSpare (i) ? spareRow : rows[i];
        int transposed = 0;
        for (; transposed + width <= n; transposed += width)
            storeRows (rendered + transposed, laneRows, transposed);
        for (int i = 0; i < width; ++i)
            for (int k = transposed; k < (isSpare (i) ? 0 : produced[i]); ++k)
                laneRows[i][k] = rendered[k].lane (i);
    }

    // The control steps due in the given lanes (bit i for lane i): those whose coefficients stand still but for
    // what follows the pitch all at once, the others each by its voice.
    void stepControls (unsigned due) noexcept
    {
        unsigned together = 0, takenAhead = 0, ahead = 0;
        if constexpr (Lanes::stepsTogether)
        {
            takenAhead = due & laneBits (lanes.stepsAhead());
            // Sounding lanes whose coefficients stand still but for what follows the pitch.
            const unsigned still = calm & live & ~takenAhead;
            if ((due & still) != 0)
                together = laneBits (lanes.steadyLanes (L::maskOfBits (due & still), models));
            // Lanes whose clocks come round later step now with these where they can: a group whose notes were
            // struck on different samples takes its steps once an interval rather than at every lane's own.
            if (together != 0 && (still & ~due) != 0)
                ahead = laneBits (lanes.steadyAhead (L::maskOfBits (still & ~due), models));
        }
        for (unsigned own = due & ~(together | takenAhead); own != 0; own &= own - 1)
            controlStep (lowestLane (own));
        if constexpr (Lanes::stepsTogether)
        {
            if (takenAhead != 0)
                lanes.stepTakenAhead (withSpares (takenAhead));
            if (together != 0)
                lanes.stepTogether (withSpares (together), withSpares (ahead));
            for (unsigned stepped = together | takenAhead; stepped != 0; stepped &= stepped - 1)
                models[lowestLane (stepped)]->core.restartControlClock();
        }
    }

    bool isSpare (int i) const noexcept { return (spares >> i & 1u) != 0; }

    // The lanes with the given bits (bit i for lane i), and the spare lanes, which repeat the first voice, with it.
    Mask withSpares (unsigned bits) const noexcept { return L::maskOfBits ((bits & 1u) != 0 ? bits | spares : bits); }

    void controlStep (int i) noexcept
    {
        auto& model = *models[i];
        lanes.endRun (i);
        lanes.beforeControls (i, model);
        const bool wasExpressive = model.core.expressive(); // asked before the step, which may glide it back to none
        model.updateControls();
        model.core.restartControlClock();
        // Within a block the knobs, the velocity, the call and the rate stand still: after a voice's first control
        // step in the block only what follows its pitch, its breath and its random draws can change, unless the
        // note's pressure or timbre shape it, which may move any coefficient. (Were that ever not so, the lanes
        // would no longer sound bit for bit as the voices one by one, which the tests hold them to.)
        const unsigned bit = 1u << i;
        const bool anyCoefficientMoved = (settled & bit) == 0 || wasExpressive;
        settled |= bit;
        calm = model.core.expressive() ? calm & ~bit : calm | bit; // what the next step will ask
        for (int j = i; j < width; ++j)                            // spare lanes repeat the first voice
        {
            if (models[j] != &model)
                continue;
            if (anyCoefficientMoved)
                lanes.gatherControls (j, model);
            else
                lanes.gatherStepControls (j, model);
            lanes.beginRun (j, model);
            if (spares == 0)
                return;
        }
    }
};

// The instrument's own voices rendered a register's width at a time: the sounding voices of each model are
// grouped in the order the work lists them, each group renders a stretch of samples into the voices' rows, and
// the rows are added to the output voice by voice in the synthesiser's order, as the voices would add themselves
// one by one.
template<class L>
class LaneVoices final : public LaneRenderer
{
public:
    static constexpr int width = L::count;

    int laneWidth() const noexcept override { return width; }

    void prepare (int voiceCount) override
    {
        syntheticGroups.resize ((size_t) ((voiceCount + width - 1) / width));
        recordedGroups.resize ((size_t) ((voiceCount + width - 1) / width));
    }

    void render (const LaneWork& work, float* left, float* right, int numSamples) noexcept override
    {
        beginGroups (work, syntheticGroups.data(), work.syntheticVoices, work.syntheticCount,
                     [] (PigSynthVoice& v) { return &v.synthetic; });
        beginGroups (work, recordedGroups.data(), work.recordedVoices, work.recordedCount,
                     [] (PigSynthVoice& v) { return &v.recorded; });

        for (int done = 0; done < numSamples; done += LaneWork::stretch)
        {
            const int len = std::min (LaneWork::stretch, numSamples - done);
            renderGroups (work, syntheticGroups.data(), work.syntheticVoices, work.syntheticCount, len);
            renderGroups (work, recordedGroups.data(), work.recordedVoices, work.recordedCount, len);
            mix (work, left + done, right != nullptr ? right + done : nullptr);
        }

        endGroups (work, syntheticGroups.data(), work.syntheticVoices, work.syntheticCount);
        endGroups (work, recordedGroups.data(), work.recordedVoices, work.recordedCount);
    }

private:
    std::vector<LaneGroup<SyntheticLanes<L>>> syntheticGroups;
    std::vector<LaneGroup<RecordedLanes<L>>> recordedGroups;

    static float* rowOf (const LaneWork& work, int voice) noexcept
    {
        return work.rows + (size_t) voice * (size_t) LaneWork::stretch;
    }

    template<class Group, class ModelOf>
    static void beginGroups (const LaneWork& work, Group* groups, const int* members, int count,
                             ModelOf modelOf) noexcept
    {
        for (int g = 0; g * width < count; ++g)
        {
            typename Group::Model* models[L::count] {};
            const int inGroup = std::min (width, count - g * width);
            for (int i = 0; i < inGroup; ++i)
                models[i] = modelOf (*work.voices[members[g * width + i]]);
            groups[g].begin (models, inGroup);
        }
    }

    template<class Group>
    static void renderGroups (const LaneWork& work, Group* groups, const int* members, int count, int len) noexcept
    {
        for (int g = 0; g * width < count; ++g)
        {
            float* groupRows[L::count];
            int written[L::count];
            const int inGroup = std::min (width, count - g * width);
            for (int i = 0; i < width; ++i)
                groupRows[i] = i < inGroup ? rowOf (work, members[g * width + i]) : nullptr; // spare lanes: none
            groups[g].render (groupRows, len, written);
            for (int i = 0; i < inGroup; ++i)
                work.produced[members[g * width + i]] = written[i];
        }
    }

    template<class Group>
    static void endGroups (const LaneWork& work, Group* groups, const int* members, int count) noexcept
    {
        for (int g = 0; g * width < count; ++g)
        {
            bool ended[L::count] {};
            groups[g].end (ended);
            const int inGroup = std::min (width, count - g * width);
            for (int i = 0; i < inGroup; ++i)
                work.ended[members[g * width + i]] = ended[i] ? 1 : 0;
        }
    }

    // Every sounding voice's row into the output, in the voices' order, each at its place in the stereo field.
    static void mix (const LaneWork& work, float* left, float* right) noexcept
    {
        for (int v = 0; v < work.voiceCount; ++v)
        {
            if (work.sounds[v] == 0)
                continue;
            const float* row = rowOf (work, v);
            const int n = work.produced[v];
            const auto& voice = *work.voices[v];
            if (right != nullptr)
                addPlaced (left, right, row, voice.panLeft, voice.panRight, n);
            else
                addScaled (left, row, 0.42f, n);
        }
    }

    // left[k] += source[k] * leftGain and the same for the right, as a voice adds itself, a register at a time.
    static void addPlaced (float* left, float* right, const float* source, float leftGain, float rightGain,
                           int n) noexcept
    {
        int k = 0;
        const L gl = leftGain, gr = rightGain;
        for (; k + width <= n; k += width)
        {
            const L x = L::load (source + k);
            (L::load (left + k) + x * gl).store (left + k);
            (L::load (right + k) + x * gr).store (right + k);
        }
        for (; k < n; ++k)
        {
            left[k] += source[k] * leftGain;
            right[k] += source[k] * rightGain;
        }
    }

    // destination[k] += source[k] * gain, as a voice adds itself, a register at a time.
    static void addScaled (float* destination, const float* source, float gain, int n) noexcept
    {
        int k = 0;
        const L g = gain;
        for (; k + width <= n; k += width)
            (L::load (destination + k) + L::load (source + k) * g).store (destination + k);
        for (; k < n; ++k)
            destination[k] += source[k] * gain;
    }
};
} // namespace borstenspiel
