#pragma once

#include "voice/LaneGroup.h"
#include "voice/LaneRenderer.h"
#include "voice/RecordedLanes.h"
#include "voice/SyntheticLanes.h"

#include <algorithm>
#include <vector>

// The voices' per-sample work side by side, written once for any lane type L (sse2::FloatLanes or
// avx2::FloatLanes) and compiled once for each, in voice/FourLaneVoices.cpp and voice/EightLaneVoices.cpp. Every
// template here takes the lane type, so each instruction set's copy has names of its own.
namespace borstenspiel
{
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
            {
                const int v = members[g * width + i];
                work.produced[v] = written[i];
                work.written[v] += written[i];
            }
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
