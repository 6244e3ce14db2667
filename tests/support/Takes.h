#pragma once

#include "voice/VoiceSettings.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace borstenspiel
{
// Takes for the natural style cut from the instrument's two recordings, three of every call: stretches of 0.3,
// 0.12 and 0.4 s from different places, so that notes play calls of their own lengths. Independent of the
// shipped takes, so that tests of the voice do not change when those do.
struct TestTakes
{
    std::array<std::vector<CallSample>, 3> calls;

    explicit TestTakes (const std::array<CallSample, 3>& recordings)
    {
        for (size_t c = 0; c < calls.size(); ++c)
            for (const auto& [from, length] : { std::pair { 0.0f, 0.3f }, { 0.1f, 0.12f }, { 0.25f, 0.4f } })
            {
                CallSample take = recordings[c];
                const int first = (int) (from * take.sampleRate);
                take.data += first;
                take.numSamples = std::min ((int) (length * take.sampleRate), take.numSamples - first);
                take.loopStartSeconds = take.loopEndSeconds = 0.0f;
                calls[c].push_back (take);
            }
    }

    void into (VoiceSettings& settings) const
    {
        for (size_t c = 0; c < calls.size(); ++c)
            settings.takes[c] = { calls[c].data(), (int32_t) calls[c].size() };
    }
};
} // namespace borstenspiel
