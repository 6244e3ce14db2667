#pragma once

#include "voice/Call.h"
#include "voice/VoiceBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace borstenspiel
{
// How one note differs from the last, drawn when it starts: factors and offsets that leave the note exactly as
// it always sounded where "Streuung" is 0 %. The steady pitch is never moved in the tuned style.
struct NoteVariation
{
    float contourDepth = 1.0f;   // the call's pitch contour, deeper or shallower
    float contourTime = 1.0f;    // and faster or slower
    float formantFactor = 1.0f;  // the throat, a little larger or smaller
    float level = 1.0f;          // a factor on the note's level
    float startSeconds = 0.0f;   // where a recording starts (its own seconds)
    float pitchSemitones = 0.0f; // a natural call's pitch, moved around the take's own

    // The variation of a note for "Streuung" amount (0..1), from its own stream. A natural call also spreads
    // its pitch and start; a tuned note keeps its steady pitch.
    static NoteVariation draw (float amount, bool natural, Xorshift32& random) noexcept
    {
        NoteVariation v;
        const float a = std::fmin (std::fmax (amount, 0.0f), 1.0f); // a NaN counts as none
        const float depth = random.next(), time = random.next(), formant = random.next(), level = random.next();
        const float start = 0.5f * (random.next() + 1.0f), pitch = random.next();
        v.contourDepth = 1.0f + 0.5f * a * depth;               // 0.5 to 1.5 times
        v.contourTime = std::exp2 (0.5f * a * time);            // 0.71 to 1.41 times
        v.formantFactor = std::exp2 (0.12f * a * formant);      // +- 1.4 semitones
        v.level = std::exp2 (0.5f * a * level);                 // +- 3 dB
        v.startSeconds = (natural ? 0.02f : 0.03f) * a * start; // up to 20 or 30 ms in
        v.pitchSemitones = natural ? 3.0f * a * pitch : 0.0f;   // +- 3 semitones
        return v;
    }
};

// What the notes of one instrument share so that no two sound alike: how many notes have started on any voice,
// and which take each key played last of each call. Written on the audio thread as notes start, read nowhere
// else.
class NoteVariety
{
public:
    static constexpr int keys = 128;

    // A stream of its own for the next note on this key, different for every note any voice starts.
    uint32_t nextSeed (int note) noexcept
    {
        ++notesStarted;
        uint32_t x = notesStarted * 0x9E3779B1u + (uint32_t) (note + 1) * 0x85EBCA77u;
        x ^= x >> 15;
        x *= 0x2C1B3C6Du;
        x ^= x >> 12;
        return x == 0 ? 0x9E3779B9u : x;
    }

    // One of count takes of the call for this key, never the one the key played last of it while there is
    // another; drawn from the note's stream.
    int chooseTake (int note, Call call, int count, Xorshift32& random) noexcept
    {
        if (count <= 0)
            return -1;
        auto& last = lastTake[(size_t) std::clamp (note, 0, keys - 1)][(size_t) callIndex (call)];
        int take = 0;
        if (count > 1)
        {
            const bool known = last >= 0 && last < count;
            const int choices = known ? count - 1 : count;
            take = (int) (random.nextBits() % (uint32_t) choices);
            if (known && take >= last)
                ++take;
        }
        last = (int8_t) take;
        return take;
    }

private:
    static int callIndex (Call call) noexcept { return std::clamp ((int) recordingIndex (call), 0, 2); }

    uint32_t notesStarted = 0;
    std::array<std::array<int8_t, 3>, keys> lastTake = []
    {
        std::array<std::array<int8_t, 3>, keys> none {};
        for (auto& key : none)
            key.fill (-1);
        return none;
    }();
};
} // namespace borstenspiel
