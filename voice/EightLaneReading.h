#pragma once

#include "voice/EightLanes.h"
#include "voice/RecordedLanes.h"

#include <cstdint>
#include <limits>

namespace borstenspiel
{
// Eight voices reading their recordings side by side, as each voice reads its own (RecordedPigModel::readRecording):
// the positions in double lanes, four to a register, each lane's two samples gathered from its own recording by
// address. A lane that may reach its loop's crossfade within the run reads the run the voice's own way.
template<>
struct RecordingReaders<avx2::FloatLanes>
{
    using L = avx2::FloatLanes;
    static constexpr int width = L::count;

    alignas (32) double position[width] {};
    alignas (32) double step[width] {};
    alignas (32) double end[width] {};
    alignas (32) double restart[width] {}; // where the loop goes on after its end: its start, past the crossfade
    alignas (32) double fadeFrom[width] {};
    alignas (32) double last[width] {};  // the last place with a sample after it
    alignas (32) int64_t data[width] {}; // each recording's address

    void gather (int i, const RecordedPig& m) noexcept
    {
        position[i] = m.readPos;
        step[i] = m.readStep;
        end[i] = m.loopEnd;
        restart[i] = m.loopStart + m.crossfade;
        fadeFrom[i] = m.fadeFrom();
        last[i] = m.lastPlace();
        data[i] = (int64_t) reinterpret_cast<intptr_t> (m.callSample->data);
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

        for (int half = 0; half < 2; ++half)
        {
            const int at = 4 * half;
            __m256d p = _mm256_load_pd (position + at);
            const __m256d increment = _mm256_load_pd (step + at), loopEnd = _mm256_load_pd (end + at),
                          loopRestart = _mm256_load_pd (restart + at), lastPlace = _mm256_load_pd (last + at);
            const __m256i address = _mm256_load_si256 (reinterpret_cast<const __m256i*> (data + at));
            for (int k = 0; k < n; ++k)
            {
                // Between the two samples around the position, which must lie in [0, last); 0 elsewhere.
                const __m256d inside = _mm256_and_pd (_mm256_cmp_pd (p, _mm256_setzero_pd(), _CMP_GE_OQ),
                                                      _mm256_cmp_pd (p, lastPlace, _CMP_LT_OQ));
                const __m128 readable = _mm256_cvtpd_ps (inside); // all bits set stays a set sign bit
                const __m128i index = _mm256_cvttpd_epi32 (p);
                const __m128 fraction = _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (index)));
                const __m256i here = _mm256_add_epi64 (address, _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (index), 2));
                const __m256i next = _mm256_add_epi64 (here, _mm256_set1_epi64x (4));
                const __m128 a =
                    _mm256_mask_i64gather_ps (_mm_setzero_ps(), static_cast<const float*> (nullptr), here, readable, 1);
                const __m128 b =
                    _mm256_mask_i64gather_ps (_mm_setzero_ps(), static_cast<const float*> (nullptr), next, readable, 1);
                const __m128 s = _mm_and_ps (readable, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction)));
                if (half == 0)
                    recording[k] = _mm256_castps128_ps256 (s);
                else
                    recording[k] = _mm256_insertf128_ps (recording[k].v, s, 1);

                p = _mm256_add_pd (p, increment);
                const __m256d past = _mm256_cmp_pd (p, loopEnd, _CMP_GE_OQ);
                p = _mm256_blendv_pd (p, _mm256_add_pd (loopRestart, _mm256_sub_pd (p, loopEnd)), past);
            }
            _mm256_store_pd (position + at, p);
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
