#pragma once

#include "voice/EightLanes.h"
#include "voice/RecordedLanes.h"

namespace borstenspiel
{
// Eight voices reading their recordings side by side by the voices' own reader (RecordingReader): the places in
// double lanes, four to a register, each lane's two samples gathered from its own recording by address. A lane
// that may reach its loop's crossfade within the run reads the run the voice's own way.
template<>
struct RecordingReaders<avx2::FloatLanes>
{
    using L = avx2::FloatLanes;
    using Places = avx2::DoubleLanes;
    static constexpr int width = L::count;
    static constexpr int perRegister = Places::count;

    // Each lane's voice's reader, field by field, and where its crossfade begins.
    alignas (32) double position[width] {};
    alignas (32) double step[width] {};
    alignas (32) double end[width] {};
    alignas (32) double restart[width] {};
    alignas (32) double fadeFrom[width] {};
    alignas (32) double last[width] {};
    alignas (32) const float* data[width] {};

    void gather (int i, const RecordedPig& m) noexcept
    {
        position[i] = m.readPos;
        fadeFrom[i] = m.fadeFrom;
        const auto reader = m.recordingReader();
        step[i] = reader.step;
        end[i] = reader.end;
        restart[i] = reader.restart;
        last[i] = reader.last;
        data[i] = reader.data;
    }

    void scatter (int i, RecordedPig& m) const noexcept { m.readPos = position[i]; }

    void read (RecordedPig* const* models, L* recording, int n) noexcept
    {
        // Positions move by a fixed step, so where a run can take them is known before it starts; one step and
        // one sample to spare keep the sum's rounding on the safe side.
        int crossfading = 0;
        double runStart[width];
        for (int i = 0; i < width; ++i)
        {
            runStart[i] = position[i];
            if (position[i] + (double) (n + 1) * step[i] >= fadeFrom[i] - 1.0)
                crossfading |= 1 << i;
        }

        for (int at = 0; at < width; at += perRegister)
        {
            const RecordingReader<Places, avx2::FloatRows> reader { Places::load (step + at), Places::load (end + at),
                                                                    Places::load (restart + at),
                                                                    Places::load (last + at),
                                                                    avx2::FloatRows::load (data + at) };
            Places p = Places::load (position + at);
            for (int k = 0; k < n; ++k)
            {
                const auto s = reader.at (p);
                if (at == 0)
                    recording[k] = L::ofLowHalf (s);
                else
                    recording[k].setHighHalf (s);
                p = reader.next (p);
            }
            p.store (position + at);
        }

        for (int i = 0; crossfading != 0 && i < width; ++i)
        {
            if ((crossfading & (1 << i)) == 0)
                continue;
            float samples[VoiceCore::controlInterval];
            auto& model = *models[i];
            model.readPos = runStart[i];
            model.readRecording (samples, n);
            position[i] = model.readPos;
            for (int k = 0; k < n; ++k)
                recording[k].setLane (i, samples[k]);
        }
    }
};
} // namespace borstenspiel
