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
// a voice whose expression does not shape its sound moves only its clocks, vibrato and wander and what follows
// them: the pitch the saws glide to, the band frequencies and the breath gate. A step that would draw from the
// random stream (a new wander target or breath burst) is the voice's own. The arithmetic is the voice's own
// (stepSyntheticPitch), side by side.
template<class L>
struct SyntheticSteps
{
    using Mask = typename L::Mask;
    using Model = SyntheticPig;
    using Values = SyntheticStepValues<L, L, L[bandCount]>; // a step worked out
    using Places = SyntheticStepValues<L&, L&, L*>;         // where the lanes keep what a step sets

    // What moves from step to step.
    L noteTime = 0.0f, burstTime = 0.0f, vibratoPhase = 0.0f, wander = 0.0f;
    L wanderCountdown = 0.0f; // whole numbers, exact in a float
    // What the voice's own step left standing.
    SyntheticPitchSettings<L> settings {};
    L burstLength = 0.0f, wanderTarget = 0.0f, openGate = 1.0f, rough = 0.0f, spike = 0.0f, velocity = 1.0f;
    L contourDepth = 1.0f, contourTime = 1.0f;
    L damping[bandCount] {};
    Mask drawsBurst {}, grunt {}, squeal {}, oink {};
    Mask held {}; // lanes holding their voice's step values: from the first step taken here to its next own one

    static constexpr Call calls[] = { Call::grunt, Call::squeal, Call::oink };
    Mask& callMask (Call c) noexcept { return c == Call::grunt ? grunt : c == Call::squeal ? squeal : oink; }
    Mask callMask (Call c) const noexcept { return c == Call::grunt ? grunt : c == Call::squeal ? squeal : oink; }

    // Lane i from a voice, as its own step left it (its clocks come with the rest of what a step sets,
    // SyntheticLanes::gatherSteps).
    void gather (int i, Model& m) noexcept
    {
        const auto& core = m.core;
        const auto& p = core.parameters;
        SyntheticPitchSettings<float>::forEachField (settings, m.pitchSettings (p.rough), IntoLane<L> { i });
        burstLength.setLane (i, core.burstLength);
        wanderTarget.setLane (i, m.wanderTarget);
        openGate.setLane (i, core.openGate);
        rough.setLane (i, p.rough);
        spike.setLane (i, p.spike);
        velocity.setLane (i, core.velocity);
        contourDepth.setLane (i, core.variation.contourDepth);
        contourTime.setLane (i, core.variation.contourTime);
        for (int b = 0; b < bandCount; ++b)
            damping[b].setLane (i, 1.0f / m.bands.madeForQ[b]); // the qualities the bands were last made for
        setLane (drawsBurst, i, VoiceCore::drawsFirstBurst (core.burstLength, p.breath));
        for (const Call c : calls)
            setLane (callMask (c), i, false);
        setLane (callMask (m.call == Call::grunt || m.call == Call::squeal ? m.call : Call::oink), i, true);
        setLane (held, i, true);
    }

    // Of the given lanes, those whose next step draws nothing from the random stream.
    Mask steady (Mask lanes, Mask releasing) const noexcept
    {
        const L tau = burstTime + settings.stepSeconds;
        return lanes & ! Model::wanderRenews (wanderCountdown) &
               ! VoiceCore::burstRenews (tau, burstLength, releasing) & ! drawsBurst;
    }

    // The next steps of lanes not yet due, taken with the steps of lanes that were: held until each lane's own
    // control clock comes round. Only a held note's lanes step ahead, for its release's progress stands still.
    Values ahead {};
    Mask pending {};

    // One control step of the given steady lanes, as each voice's own would take it.
    Values outcome (Mask lanes, Mask releasing, L releaseProgress) const noexcept
    {
        Values o;
        o.noteTime = noteTime + settings.stepSeconds;
        o.burstTime = burstTime + settings.stepSeconds;
        o.vibratoPhase = vibratoPhase;
        o.wander = wander;
        o.wanderCountdown = wanderCountdown - L (1.0f);

        // Each call's voicing and contour in the lanes that make it.
        const L tau = o.burstTime;
        const L glide = oinkGlide (tau);
        CallVoicingOf<L> voicing {};
        L contour = 0.0f;
        const auto exp = [] (float x) { return std::exp (x); };
        for (const Call c : calls)
        {
            const Mask these = callMask (c);
            const Mask stepping = lanes & these;
            if (! anyLane (stepping))
                continue;
            const auto callVoicing = CallVoicingOf<L>::forCall (c, glide, rough, velocity);
            voicing.f1 = select (these, callVoicing.f1, voicing.f1);
            voicing.f2 = select (these, callVoicing.f2, voicing.f2);
            voicing.f3 = select (these, callVoicing.f3, voicing.f3);
            voicing.vibratoRate = select (these, callVoicing.vibratoRate, voicing.vibratoRate);
            voicing.vibratoDepth = select (these, callVoicing.vibratoDepth, voicing.vibratoDepth);
            const L callContour = variedContour (c, tau, spike, velocity, contourDepth, contourTime,
                                                 [stepping, exp] (L x) { return laneByLane (x, stepping, exp); });
            contour = select (these, callContour, contour);
        }

        L frequencies[bandCount];
        stepSyntheticPitch (
            settings, voicing, contour, o.noteTime, wanderTarget, releaseProgress, o.vibratoPhase, o.wander, o.target1,
            o.target2, frequencies, [] (L x) { return VoiceMaths::sinTwoPiOfLanes (x); },
            [lanes] (L x) { return laneByLane (x, lanes, [] (float y) { return std::exp2 (y); }); });
        o.gateTarget = VoiceCore::gateTargetOf (tau, burstLength, releasing, openGate);
        for (int b = 0; b < bandCount; ++b)
            bandCoefficients (frequencies[b], damping[b], settings.sampleRate, o.a1[b], o.warp[b]);
        return o;
    }

    // One control step of the lanes due, taken with the next steps of the lanes ahead, which are kept for later.
    void step (Mask lanes, Mask laneAhead, Mask releasing, L releaseProgress, Places places) noexcept
    {
        const Values o = outcome (lanes | laneAhead, releasing, releaseProgress);
        Values::forEachValue (o, places, [lanes] (const L& value, L& into) { into = select (lanes, value, into); });
        if (! anyLane (laneAhead))
            return;
        Values::forEachValue (o, ahead,
                              [laneAhead] (const L& value, L& kept) { kept = select (laneAhead, value, kept); });
        pending = pending | laneAhead;
    }

    // The steps of the given lanes taken ahead, now that their clocks have come round.
    void stepTakenAhead (Mask lanes, Places places) noexcept
    {
        Values::forEachValue (ahead, places, [lanes] (const L& value, L& into) { into = select (lanes, value, into); });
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
    using Steps = SyntheticSteps<L>;
    Steps steps;
    XorshiftLanes<L> random {};
    Mask releasing {}, sounding {};
    L releaseStep = 0.0f;
    L runLength = 0.0f; // samples since each lane's run began: where its tremolo stands

    // Where a voice keeps what a steady control step sets.
    static SyntheticStepValues<float&, int32_t&, float*> placesIn (Model& m) noexcept
    {
        return { m.samples.target1, m.samples.target2, m.core.output.gateTarget, m.bands.a1, m.bands.warp,
                 m.noteTime,        m.core.burstTime,  m.vibratoPhase,           m.wander,   m.wanderCountdown };
    }
    // Where the lanes keep it.
    typename Steps::Places places() noexcept
    {
        return { samples.target1, samples.target2, output.gateTarget,  bands.a1,     bands.warp,
                 steps.noteTime,  steps.burstTime, steps.vibratoPhase, steps.wander, steps.wanderCountdown };
    }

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
        if (m.core.natural)                      // a natural call's end ends its note at any step
            setLane (releasing, i, m.core.releasing);
        setLane (steps.held, i, false);
        setLane (steps.pending, i, false);
    }

    // What a control step can change once the block's first one has run: the pitch the saws glide to, the band
    // frequencies, the breath gate and the random stream.
    void gatherStepControls (int i, Model& m) noexcept
    {
        Steps::Values::forEachSampleControl (places(), placesIn (m), IntoLane<L> { i });
        random.setLane (i, m.core.random.state);
        setLane (steps.held, i, false);
        setLane (steps.pending, i, false);
    }

    void scatter (int i, Model& m) noexcept
    {
        SyntheticSamples<float>::forEachStateValue (samples, m.samples, OutOfLane<L> { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, OutOfLane<L> { i });
        bands.scatterState (i, m.bands);
        m.core.random.state = random.lane (i);
        m.core.active = lane (sounding, i);
        if (! lane (steps.held, i))
            return;
        // What the steps taken here moved; the voice's bands remake their coefficients at its own next step.
        Steps::Values::forEachValue (places(), placesIn (m), OutOfLane<L> { i });
        m.bands.forgetCoefficients();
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
    void beforeControls (int i, Model& m) noexcept
    {
        m.samples.releaseProgress = samples.releaseProgress.lane (i);
        m.core.random.state = random.lane (i);
        if (lane (steps.held, i))
            Steps::Values::forEachClock (places(), placesIn (m), OutOfLane<L> { i });
    }

    // Of the given lanes, whose voices' coefficients stand still but for what follows the pitch, those whose next
    // control step can be taken with the others'. A lane's step values come from its voice when first needed,
    // and so do those of the spare lanes that repeat it.
    static constexpr bool stepsTogether = true;
    Mask steadyLanes (Mask candidates, Model* const* models) noexcept
    {
        const unsigned toGather = laneBits (candidates & ! steps.held);
        if (toGather != 0)
            gatherSteps (toGather, models);
        return steps.steady (candidates, releasing);
    }
    // The step values of the given lanes (bit i for lane i) from their voices, with the spare lanes repeating them:
    // once a block for most voices, so kept out of the way of the steps themselves.
    __attribute__ ((noinline)) void gatherSteps (unsigned lanes, Model* const* models) noexcept
    {
        for (; lanes != 0; lanes &= lanes - 1)
        {
            const int i = lowestLane (lanes);
            for (int j = i; j < L::count; ++j)
                if (models[j] == models[i])
                {
                    steps.gather (j, *models[j]);
                    Steps::Values::forEachClock (places(), placesIn (*models[j]), IntoLane<L> { j });
                }
        }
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
        steps.step (lanes, laneAhead, releasing, samples.releaseProgress, places());
    }
    // The steps the given lanes took ahead, now due.
    void stepTakenAhead (Mask lanes) noexcept
    {
        endRuns (lanes);
        steps.stepTakenAhead (lanes, places());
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
