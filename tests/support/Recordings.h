#pragma once

#include "engine/BorstenspielProcessor.h"
#include "support/ProcessorInspector.h"
#include "voice/VoiceSettings.h"

#include <cmath>
#include <vector>

namespace borstenspiel
{
// Recordings for the recorded pig: the instrument's own, decoded once by a processor kept for the whole test
// run, and made-up ones whose content a test can read back from the rendered audio.
namespace Recordings
{
// The three calls as a fresh processor decodes them; their data stays valid until the tests end.
inline const std::array<CallSample, 3>& shippedCalls()
{
    static BorstenspielProcessor decoder;
    return ProcessorInspector { decoder }.settings().calls;
}

// A made-up recording: pieces of sine, one after another, each at its own frequency.
struct Made
{
    struct Piece
    {
        double hz, seconds;
    };

    std::vector<float> samples;
    CallSample call;

    Made (std::initializer_list<Piece> pieces, double rate, float rootHz, float loopStart, float loopEnd)
    {
        double phase = 0.0;
        for (const auto& piece : pieces)
        {
            const int n = (int) std::lround (piece.seconds * rate);
            for (int i = 0; i < n; ++i)
            {
                samples.push_back ((float) (0.9 * std::sin (6.283185307179586 * phase)));
                phase += piece.hz / rate;
                phase -= std::floor (phase);
            }
        }
        call.data = samples.data();
        call.numSamples = (int32_t) samples.size();
        call.sampleRate = (float) rate;
        call.rootHz = rootHz;
        call.loopStartSeconds = loopStart;
        call.loopEndSeconds = loopEnd;
    }

    Made (const Made&) = delete;
    Made& operator= (const Made&) = delete;

    // Every call of a settings record plays this recording.
    void useFor (VoiceSettings& settings) const
    {
        settings.useRecordings = true;
        settings.calls = { call, call, call };
    }
};
} // namespace Recordings
} // namespace borstenspiel
