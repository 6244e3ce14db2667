#pragma once

namespace borstenspiel
{
// Tells when the stall room has died away: its output has stayed below quietLevel for longer than the
// room's longest delay line, so every sample the room still holds has come round at least once and came out
// quiet. Fed with the room's output block by block.
class RoomSilenceWatch
{
public:
    // -100 dBFS. The room never falls silent by itself: the framework's reverb rounds its quiet state to steps
    // of 2^-27 (its denormal guard adds and subtracts 0.1), and its filters then circulate a residue for ever,
    // up to about -112 dBFS at full stall. The level sits above that residue and below anything audible.
    static constexpr float quietLevel = 1.0e-5f;

    // The longest delay line juce::Reverb sets up at this rate, in samples: its longest comb (1617 samples at
    // 44.1 kHz) plus the right channel's spread (23), scaled from 44.1 kHz in whole numbers as it does.
    static int longestRoomDelay (double sampleRate) noexcept;

    void prepare (double sampleRate) noexcept;

    // Forgets the quiet seen so far: the room has something to ring with again, or its settings move.
    void restart() noexcept;

    // Follows one block of the room's output.
    void follow (const float* const* channels, int numChannels, int numSamples) noexcept;

    bool hasDiedAway() const noexcept;

private:
    int longestDelay = longestRoomDelay (44100.0);
    int quietSamples = 0; // how long the output has stayed below quietLevel, up to now
};
} // namespace borstenspiel
