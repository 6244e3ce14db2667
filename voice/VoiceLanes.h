#pragma once

#include "voice/PigSynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace borstenspiel
{
#if BORSTENSPIEL_LANES
// Moving values between one voice (float, bool) and lane i of four (FloatLanes, LaneMask).
struct IntoLane
{
    int lane;
    void operator() (FloatLanes& lanes, const float& value) const noexcept { lanes.setLane (lane, value); }
    void operator() (LaneMask& lanes, const bool& value) const noexcept { setLane (lanes, lane, value); }
};

struct OutOfLane
{
    int lane;
    void operator() (const FloatLanes& lanes, float& value) const noexcept { value = lanes.lane (lane); }
    void operator() (const LaneMask& lanes, bool& value) const noexcept { value = borstenspiel::lane (lanes, lane); }
};

// Where in a run of n samples each lane's note ended: after the sample in which its envelope ran out. The
// lanes keep what sounded after every sample; the run is searched only when a note ended in it.
struct RunEnds
{
    int written[laneCount];
    LaneMask soundingAfter[VoiceCore::controlInterval];

    void find (LaneMask before, LaneMask after, int n) noexcept
    {
        for (auto& w : written)
            w = n;
        if (! anyLane (before != after))
            return;
        for (int i = 0; i < laneCount; ++i)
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

// Four synthetic voices' per-sample work side by side. The voices keep everything else: their control steps,
// random draws for bursts and wander, calls and note life run on the voice itself.
struct SyntheticLanes
{
    using Model = SyntheticPig;

    SyntheticSamples<FloatLanes> samples;
    OutputChain<FloatLanes> output;
    SixBandLanes bands;
    XorshiftLanes random {};
    LaneMask releasing {}, sounding {};
    FloatLanes releaseStep = 0.0f;
    FloatLanes runLength = 0.0f; // samples since each lane's run began: where its tremolo stands

    void gather (int i, const Model& m) noexcept
    {
        gatherControls (i, m);
        SyntheticSamples<float>::forEachStateValue (samples, m.samples, IntoLane { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, IntoLane { i });
        bands.gatherState (i, m.bands);
        setLane (releasing, i, m.core.releasing);
        setLane (sounding, i, m.core.active);
    }

    void gatherControls (int i, const Model& m) noexcept
    {
        SyntheticSamples<float>::forEachCoefficient (samples, m.samples, IntoLane { i });
        OutputChain<float>::forEachCoefficient (output, m.core.output, IntoLane { i });
        bands.gatherCoefficients (i, m.bands);
        random.setLane (i, m.core.random.state); // the control step draws from the same stream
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
    }

    void scatter (int i, Model& m) const noexcept
    {
        SyntheticSamples<float>::forEachStateValue (samples, m.samples, OutOfLane { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, OutOfLane { i });
        bands.scatterState (i, m.bands);
        m.core.random.state = random.lane (i);
        m.core.active = lane (sounding, i);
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
    }

    // n samples of all four lanes (at most a control interval).
    void render (Model* const*, FloatLanes* __restrict out, int n, RunEnds& ends) noexcept
    {
        FloatLanes banded[VoiceCore::controlInterval];
        SixBandLanes::Run filters (bands);
        renderSyntheticSource (samples, random, filters, banded, n);
        filters.finish();

        // Each lane's tremolo where its own run has come to, as its voice works it out: the phase k samples
        // into the run, wrapped once.
        FloatLanes tremoloGain[VoiceCore::controlInterval];
        FloatLanes k = runLength;
        for (int i = 0; i < n; ++i)
        {
            k += 1.0f;
            tremoloGain[i] = VoiceMaths::tremoloGain (samples.tremoloPhase.v, samples.tremoloIncrement.v,
                                                      samples.tremoloDepth.v, k.v);
        }
        runLength = k;

        auto chain = output;
        const LaneMask before = sounding;
        LaneMask stillSounding = sounding;
        if (anyLane (releasing))
        {
            FloatLanes progress = samples.releaseProgress;
            const FloatLanes step = releaseStep;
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
                out[i] = chain.nextHeld<FastVoiceMaths> (banded[i], tremoloGain[i]);
        }
        output = chain;
        sounding = stillSounding;
        ends.find (before, stillSounding, n);
    }
};

// Four recorded voices' per-sample work side by side. Each voice reads its own recording; the tuned part, the
// presence peak and the output chain run in lanes.
struct RecordedLanes
{
    using Model = RecordedPig;

    RecordedSamples<FloatLanes> samples;
    OutputChain<FloatLanes> output;
    BandPassLanes presence;
    DelayRings rings {};
    VoiceMaths::RotatingHarmonics<FloatLanes> harmonics;
    LaneMask releasing {}, sounding {};
    float stepIncrement[laneCount] {}; // what each lane's harmonic step was made for
    int stepCount[laneCount] {};

    void gather (int i, Model& m) noexcept
    {
        gatherControls (i, m);
        stepCount[i] = -1; // no step made yet
        RecordedSamples<float>::forEachStateValue (samples, m.samples, IntoLane { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, IntoLane { i });
        presence.s1.setLane (i, m.presence.s1);
        presence.s2.setLane (i, m.presence.s2);
        rings.rings[i] = m.delayLine.data();
        alignas (16) int32_t write[laneCount];
        _mm_store_si128 (reinterpret_cast<__m128i*> (write), rings.write);
        write[i] = m.writeIndex;
        rings.write = _mm_load_si128 (reinterpret_cast<const __m128i*> (write));
        setLane (releasing, i, m.core.releasing);
        setLane (sounding, i, m.core.active);
    }

    void gatherControls (int i, const Model& m) noexcept
    {
        RecordedSamples<float>::forEachCoefficient (samples, m.samples, IntoLane { i });
        OutputChain<float>::forEachCoefficient (output, m.core.output, IntoLane { i });
        presence.a1.setLane (i, m.presence.a1);
        presence.a2.setLane (i, m.presence.a2);
        presence.a3.setLane (i, m.presence.a3);
        presence.k.setLane (i, m.presence.k);
    }

    // What a control step can change once the block's first one has run: the tuned part's pitch, the presence
    // peak that follows it and the breath gate.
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
    }

    void scatter (int i, Model& m) const noexcept
    {
        RecordedSamples<float>::forEachStateValue (samples, m.samples, OutOfLane { i });
        OutputChain<float>::forEachStateValue (output, m.core.output, OutOfLane { i });
        m.presence.s1 = presence.s1.lane (i);
        m.presence.s2 = presence.s2.lane (i);
        alignas (16) int32_t write[laneCount];
        _mm_store_si128 (reinterpret_cast<__m128i*> (write), rings.write);
        m.writeIndex = write[i];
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
    void beforeControls (int, Model&) const noexcept {}

    // n samples of all four lanes (at most a control interval). A lane that repeats another voice's (to fill
    // the group) copies its recording rather than read it a second time.
    void render (Model* const* models, FloatLanes* __restrict out, int n, RunEnds& ends) noexcept
    {
        float read[laneCount][VoiceCore::controlInterval];
        for (int i = 0; i < laneCount; ++i)
        {
            if (i > 0 && models[i] == models[0])
                std::copy (read[0], read[0] + n, read[i]);
            else
                models[i]->readRecording (read[i], n);
        }
        FloatLanes recording[VoiceCore::controlInterval];
        for (int k = 0; k < n; ++k)
            recording[k] = _mm_setr_ps (read[0][k], read[1][k], read[2][k], read[3][k]);

        FloatLanes raw[VoiceCore::controlInterval];
        renderTunedPart (samples, rings, presence, harmonics, recording, raw, n);

        auto chain = output;
        const LaneMask before = sounding;
        LaneMask stillSounding = sounding;
        if (anyLane (releasing))
        {
            for (int k = 0; k < n; ++k)
            {
                out[k] = chain.next<FastVoiceMaths> (raw[k], 1.0f, releasing, stillSounding);
                ends.soundingAfter[k] = stillSounding;
            }
        }
        else
        {
            for (int k = 0; k < n; ++k) // held notes: nothing ends
                out[k] = chain.nextHeld<FastVoiceMaths> (raw[k], 1.0f);
        }
        output = chain;
        sounding = stillSounding;
        ends.find (before, stillSounding, n);
    }
};

// Up to four voices of one model rendered side by side, each lane following its own voice's control clock.
// A group with fewer voices fills its spare lanes with copies of its first, whose results are not used.
template<class Lanes>
class LaneGroup
{
public:
    using Model = typename Lanes::Model;

    void begin (Model* const* voiceModels, int count) noexcept
    {
        for (int i = 0; i < laneCount; ++i)
        {
            real[i] = i < count;
            models[i] = voiceModels[real[i] ? i : 0];
            ended[i] = false;
            settled[i] = false;
        }
        for (int i = 0; i < laneCount; ++i)
        {
            lanes.gather (i, *models[i]);
            lanes.beginRun (i, *models[i]);
        }
    }

    // The next len samples into each voice's row; produced[i] says how many lane i wrote before its note ended.
    void render (float* const* rows, int len, int* produced) noexcept
    {
        for (int i = 0; i < laneCount; ++i)
            produced[i] = 0;

        for (int position = 0; position < len;)
        {
            int n = len - position;
            bool anySounding = false;
            for (int i = 0; i < laneCount; ++i)
            {
                if (! real[i] || ended[i])
                    continue;
                auto& core = models[i]->core;
                if (core.controlStepDue())
                    controlStep (i);
                n = std::min (n, core.samplesBeforeControlStep());
                anySounding = true;
            }
            if (! anySounding)
                return;

            FloatLanes out[VoiceCore::controlInterval];
            RunEnds ends;
            lanes.render (models, out, n, ends);

            // A full group goes to its rows four samples at a time. A lane whose note has ended writes on past
            // its end into its own row, where nothing is mixed.
            int transposed = 0;
            if (real[laneCount - 1])
            {
                for (; transposed + 4 <= n; transposed += 4)
                {
                    __m128 r0 = out[transposed].v, r1 = out[transposed + 1].v, r2 = out[transposed + 2].v,
                           r3 = out[transposed + 3].v;
                    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                    _mm_storeu_ps (rows[0] + position + transposed, r0);
                    _mm_storeu_ps (rows[1] + position + transposed, r1);
                    _mm_storeu_ps (rows[2] + position + transposed, r2);
                    _mm_storeu_ps (rows[3] + position + transposed, r3);
                }
            }
            for (int i = 0; i < laneCount; ++i)
            {
                if (! real[i] || ended[i])
                    continue;
                // A lane whose note ended wrote its last sample where its envelope ran out.
                const int written = ends.written[i];
                ended[i] = ! lane (lanes.sounding, i);
                float* row = rows[i] + position;
                for (int k = std::min (transposed, written); k < written; ++k)
                    row[k] = out[k].lane (i);
                produced[i] += written;
                models[i]->core.advanceControlClock (written);
            }
            position += n;
        }
    }

    // Hands every voice its state back; says which notes ended.
    void end (bool* noteEnded) noexcept
    {
        for (int i = 0; i < laneCount; ++i)
        {
            if (! real[i])
                continue;
            lanes.endRun (i);
            lanes.scatter (i, *models[i]);
            noteEnded[i] = ended[i];
        }
    }

private:
    Lanes lanes;
    Model* models[laneCount] {};
    bool real[laneCount] {};
    bool ended[laneCount] {};
    bool settled[laneCount] {}; // whether the voice has had a control step in this block

    void controlStep (int i) noexcept
    {
        auto& model = *models[i];
        lanes.endRun (i);
        lanes.beforeControls (i, model);
        const bool expressed = model.core.expressive(); // asked before the step, which may glide it back to none
        model.updateControls();
        model.core.restartControlClock();
        // Within a block the knobs, the velocity, the call and the rate stand still: after a voice's first control
        // step in the block only what follows its pitch, its breath and its random draws can change, unless the
        // note's pressure or timbre shape it, which may move any coefficient. (Were that ever not so, the lanes
        // would no longer sound bit for bit as the voices one by one, which the tests hold them to.)
        const bool anyCoefficientMoved = ! settled[i] || expressed;
        settled[i] = true;
        for (int j = i; j < laneCount; ++j) // spare lanes repeat the first voice
        {
            if (models[j] != &model)
                continue;
            if (anyCoefficientMoved)
                lanes.gatherControls (j, model);
            else
                lanes.gatherStepControls (j, model);
            lanes.beginRun (j, model);
            if (real[laneCount - 1])
                return;
        }
    }
};
#endif

// Renders the instrument's own voices four at a time: the sounding voices of each model are grouped in the
// order the synthesiser holds them, each group renders a stretch of samples into the voices' rows, and the
// rows are added to the output voice by voice in that order, as the voices would add themselves one by one.
class VoiceLanes
{
public:
    static constexpr int stretch = 256; // samples rendered before the rows are mixed

    // Takes the synthesiser's voices (allocates); the lanes are used only if every one is the instrument's own.
    void prepare (const juce::OwnedArray<juce::SynthesiserVoice>& synthesiserVoices)
    {
        voices.clear();
        for (auto* voice : synthesiserVoices)
        {
            auto* own = dynamic_cast<PigSynthVoice*> (voice);
            if (own == nullptr)
            {
                voices.clear();
                break;
            }
            voices.push_back (own);
        }
        const size_t count = voices.size();
        rows.assign (count * (size_t) stretch, 0.0f);
        syntheticVoices.assign (count, 0);
        recordedVoices.assign (count, 0);
        produced.assign (count, 0);
        sounds.assign (count, 0);
#if BORSTENSPIEL_LANES
        syntheticGroups.resize ((count + laneCount - 1) / laneCount);
        recordedGroups.resize ((count + laneCount - 1) / laneCount);
#endif
    }

    bool isReady() const noexcept
    {
#if BORSTENSPIEL_LANES
        return ! voices.empty();
#else
        return false;
#endif
    }

    void render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
    {
#if BORSTENSPIEL_LANES
        if (output.getNumChannels() < 1)
            return;

        int syntheticCount = 0, recordedCount = 0;
        for (int v = 0; v < (int) voices.size(); ++v)
        {
            auto& voice = *voices[(size_t) v];
            sounds[(size_t) v] = voice.activeCore().active ? 1 : 0;
            if (sounds[(size_t) v] == 0)
                continue;
            if (voice.useRecorded)
            {
                voice.recorded.core.followSettings (*voice.settings);
                recordedVoices[(size_t) recordedCount++] = v;
            }
            else
            {
                voice.synthetic.core.followSettings (*voice.settings);
                syntheticVoices[(size_t) syntheticCount++] = v;
            }
        }
        if (syntheticCount + recordedCount == 0)
            return;

        beginGroups (syntheticGroups, syntheticVoices, syntheticCount, [] (PigSynthVoice& v) { return &v.synthetic; });
        beginGroups (recordedGroups, recordedVoices, recordedCount, [] (PigSynthVoice& v) { return &v.recorded; });

        float* left = output.getWritePointer (0);
        float* right = output.getNumChannels() > 1 ? output.getWritePointer (1) : nullptr;
        for (int done = 0; done < numSamples; done += stretch)
        {
            const int len = std::min (stretch, numSamples - done);
            renderGroups (syntheticGroups, syntheticVoices, syntheticCount, len);
            renderGroups (recordedGroups, recordedVoices, recordedCount, len);
            mix (left, right, startSample + done);
        }

        endGroups (syntheticGroups, syntheticVoices, syntheticCount);
        endGroups (recordedGroups, recordedVoices, recordedCount);
#else
        juce::ignoreUnused (output, startSample, numSamples);
#endif
    }

private:
    std::vector<PigSynthVoice*> voices;
    std::vector<float> rows;          // a stretch of samples for every voice
    std::vector<int> syntheticVoices; // the sounding voices of each model, in order
    std::vector<int> recordedVoices;
    std::vector<int> produced; // samples each voice wrote in the current stretch
    std::vector<char> sounds;  // whether each voice sounds in this block
#if BORSTENSPIEL_LANES
    std::vector<LaneGroup<SyntheticLanes>> syntheticGroups;
    std::vector<LaneGroup<RecordedLanes>> recordedGroups;

    template<class Group, class ModelOf>
    void beginGroups (std::vector<Group>& groups, const std::vector<int>& members, int count, ModelOf modelOf) noexcept
    {
        for (int g = 0; g * laneCount < count; ++g)
        {
            typename Group::Model* models[laneCount] {};
            const int inGroup = std::min (laneCount, count - g * laneCount);
            for (int i = 0; i < inGroup; ++i)
                models[i] = modelOf (*voices[(size_t) members[(size_t) (g * laneCount + i)]]);
            groups[(size_t) g].begin (models, inGroup);
        }
    }

    template<class Group>
    void renderGroups (std::vector<Group>& groups, const std::vector<int>& members, int count, int len) noexcept
    {
        for (int g = 0; g * laneCount < count; ++g)
        {
            float* groupRows[laneCount];
            int written[laneCount];
            const int inGroup = std::min (laneCount, count - g * laneCount);
            for (int i = 0; i < laneCount; ++i)
                groupRows[i] = rowOf (members[(size_t) (g * laneCount + std::min (i, inGroup - 1))]);
            groups[(size_t) g].render (groupRows, len, written);
            for (int i = 0; i < inGroup; ++i)
                produced[(size_t) members[(size_t) (g * laneCount + i)]] = written[i];
        }
    }

    template<class Group>
    void endGroups (std::vector<Group>& groups, const std::vector<int>& members, int count) noexcept
    {
        for (int g = 0; g * laneCount < count; ++g)
        {
            bool ended[laneCount] {};
            groups[(size_t) g].end (ended);
            const int inGroup = std::min (laneCount, count - g * laneCount);
            for (int i = 0; i < inGroup; ++i)
                if (ended[i])
                    voices[(size_t) members[(size_t) (g * laneCount + i)]]->clearCurrentNote();
        }
    }
#endif

    float* rowOf (int voice) noexcept
    {
        return rows.data() + (size_t) voice * (size_t) stretch;
    }

    // Every sounding voice's row into the output, in the voices' order, each at its place in the stereo field.
    void mix (float* left, float* right, int start) noexcept
    {
        for (int v = 0; v < (int) voices.size(); ++v)
        {
            if (sounds[(size_t) v] == 0)
                continue;
            const float* row = rowOf (v);
            const int n = produced[(size_t) v];
            const auto& voice = *voices[(size_t) v];
            if (right != nullptr)
                addPlaced (left + start, right + start, row, voice.panLeft, voice.panRight, n);
            else
                addScaled (left + start, row, 0.42f, n);
        }
    }

    // left[k] += source[k] * leftGain and the same for the right, as a voice adds itself, four samples at a time.
    static void addPlaced (float* left, float* right, const float* source, float leftGain, float rightGain,
                           int n) noexcept
    {
        int k = 0;
#if BORSTENSPIEL_LANES
        const __m128 gl = _mm_set1_ps (leftGain), gr = _mm_set1_ps (rightGain);
        for (; k + 4 <= n; k += 4)
        {
            const __m128 x = _mm_loadu_ps (source + k);
            _mm_storeu_ps (left + k, _mm_add_ps (_mm_loadu_ps (left + k), _mm_mul_ps (x, gl)));
            _mm_storeu_ps (right + k, _mm_add_ps (_mm_loadu_ps (right + k), _mm_mul_ps (x, gr)));
        }
#endif
        for (; k < n; ++k)
        {
            left[k] += source[k] * leftGain;
            right[k] += source[k] * rightGain;
        }
    }

    // destination[k] += source[k] * gain, as a voice adds itself, four samples at a time.
    static void addScaled (float* destination, const float* source, float gain, int n) noexcept
    {
        int k = 0;
#if BORSTENSPIEL_LANES
        const __m128 g = _mm_set1_ps (gain);
        for (; k + 4 <= n; k += 4)
            _mm_storeu_ps (destination + k,
                           _mm_add_ps (_mm_loadu_ps (destination + k), _mm_mul_ps (_mm_loadu_ps (source + k), g)));
#endif
        for (; k < n; ++k)
            destination[k] += source[k] * gain;
    }
};
} // namespace borstenspiel
