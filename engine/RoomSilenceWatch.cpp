/*
 * Counts how long the room's output has been quiet across blocks, and reports silence once that
 * run outlasts the longest delay; prepare sets that length for the sample rate.
 */
#include "engine/RoomSilenceWatch.h"

#include <algorithm>
#include <cmath>

namespace borstenspiel
{
int RoomSilenceWatch::longestRoomDelay (double sampleRate) noexcept
{
    constexpr int longestCombAt44k = 1617;
    constexpr int stereoSpread = 23;
    // At 48 kHz: 48000 * 1640 / 44100 gives 1785, the fraction dropped.
    return ((int) sampleRate * (longestCombAt44k + stereoSpread)) / 44100;
}

void RoomSilenceWatch::prepare (double sampleRate) noexcept
{
    longestDelay = longestRoomDelay (sampleRate);
    restart();
}

void RoomSilenceWatch::restart() noexcept
{
    quietSamples = 0;
}

void RoomSilenceWatch::follow (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // The quiet run at the end of the block, on every channel; a NaN counts as loud.
    int quietAtEnd = numSamples;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = channels[c];
        int quiet = 0;
        while (quiet < quietAtEnd && std::abs (samples[numSamples - 1 - quiet]) < quietLevel)
            ++quiet;
        quietAtEnd = quiet;
    }

    // A wholly quiet block lengthens the run. Otherwise only its tail counts: in 128 samples with
    // the last loud one at index 99, 28 remain.
    if (quietAtEnd == numSamples)
        quietSamples = std::min (quietSamples + numSamples, longestDelay + 1); // never overflows
    else
        quietSamples = quietAtEnd;
}

bool RoomSilenceWatch::hasDiedAway() const noexcept
{
    return quietSamples > longestDelay;
}
} // namespace borstenspiel
