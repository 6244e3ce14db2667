#pragma once

#include "voice/BandBank.h"
#include "voice/LaneBlocks.h"
#include "voice/SyntheticPig.h"

#include <cmath>

// Synthetic voices side by side, for any lane type L, and their steady control steps taken together.
namespace borstenspiel
{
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
} // namespace borstenspiel
