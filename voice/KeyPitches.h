#pragma once

#include <algorithm>
#include <array>

namespace borstenspiel
{
// What a tuning does to the keys: for every MIDI key the pitch it sounds, as a (fractional) key number in
// 12-tone equal temperament with key 69 at 440 Hz, i.e. 69 + 12 log2 (f / 440); unmapped keys stay silent.
struct KeyPitches
{
    static constexpr int keyCount = 128;

    std::array<float, keyCount> semitones {};
    std::array<bool, keyCount> mapped {};

    // 12-tone equal temperament: every key sounds its own number.
    static KeyPitches standard() noexcept
    {
        KeyPitches pitches;
        for (int key = 0; key < keyCount; ++key)
        {
            pitches.semitones[(size_t) key] = (float) key;
            pitches.mapped[(size_t) key] = true;
        }
        return pitches;
    }

    bool sounds (int key) const noexcept { return key >= 0 && key < keyCount && mapped[(size_t) key]; }

    // The pitch a voice plays for a key, kept within three octaves beyond the keyboard's own range either way:
    // a scale may put a key anywhere, the voices' filters and delay lines are made for audible pitches.
    float pitchOf (int key) const noexcept
    {
        const float pitch = semitones[(size_t) std::clamp (key, 0, keyCount - 1)];
        return std::clamp (pitch, lowestPitch, highestPitch);
    }

    static constexpr float lowestPitch = -36.0f, highestPitch = 163.0f;
};
} // namespace borstenspiel
