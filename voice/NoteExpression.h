#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace borstenspiel
{
// How one sounding note is played beyond its key and velocity: its own bend, the pressure on it and its
// timbre, and the host's volume for it. Whatever sends it (a channel's pitch wheel, MPE, channel or key
// pressure, controller 74, a CLAP host's note expressions), a note hears it only through this record. As
// constructed: the note as it always sounded.
struct NoteExpression
{
    static constexpr float loudestVolume = 4.0f; // +12 dB, the most a CLAP host's volume expression asks

    float bend = 0.0f;     // semitones
    float pressure = 0.0f; // 0 (none) to 1 (full)
    float timbre = 0.0f;   // -1 (deep in the throat) through 0 (as played) to 1 (up in the snout)
    float volume = 1.0f;   // a factor on the level, 0 (silent) to loudestVolume

    // Calls f (mine, theirs) for every field: the bend, which moves only the pitch and is followed at once, then
    // every field that shapes the sound beyond it. The one list by which records are compared and a note's
    // expression glides; a field left out of it does not build (its length is checked against the record's size
    // below).
    template<class A, class B, class F>
    static constexpr void forEachField (A& a, B& b, F&& f) noexcept
    {
        f (a.bend, b.bend);
        forEachShapingField (a, b, f);
    }
    template<class A, class B, class F>
    static constexpr void forEachShapingField (A& a, B& b, F&& f) noexcept
    {
        f (a.pressure, b.pressure);
        f (a.timbre, b.timbre);
        f (a.volume, b.volume);
    }
    static constexpr int fieldsListed() noexcept
    {
        int n = 0;
        const NoteExpression e;
        forEachField (e, e, [&n] (float, float) { ++n; });
        return n;
    }

    bool operator== (const NoteExpression& other) const noexcept
    {
        bool same = true;
        forEachField (*this, other, [&same] (float mine, float theirs) { same = same && mine == theirs; });
        return same;
    }
    bool operator!= (const NoteExpression& other) const noexcept { return ! (*this == other); }

    // Whether anything but the bend is not as constructed. The bend moves only the pitch, which every control step
    // follows; anything else may shape any of a note's coefficients.
    bool shapesTheSound() const noexcept
    {
        bool shapes = false;
        const NoteExpression asConstructed;
        forEachShapingField (*this, asConstructed,
                             [&shapes] (float mine, float plain) { shapes = shapes || mine != plain; });
        return shapes;
    }
};
static_assert (sizeof (NoteExpression) == (size_t) NoteExpression::fieldsListed() * sizeof (float),
               "every field of a note's expression is in NoteExpression::forEachField");

// A note as MIDI plays it, with a host's own expressions for the note on top: the host's tuning adds to the
// bend, the stronger pressure counts, the host's timbre moves the played one further, its volume scales. A
// host that expresses nothing leaves the played note exactly as it is.
inline NoteExpression withHostExpression (const NoteExpression& played, const NoteExpression& host) noexcept
{
    NoteExpression both;
    both.bend = played.bend + host.bend;
    both.pressure = std::max (played.pressure, host.pressure);
    both.timbre = std::clamp (played.timbre + host.timbre, -1.0f, 1.0f);
    both.volume = played.volume * host.volume;
    return both;
}

// What pressure and timbre mean to a pig. Pressure makes the call louder and rougher: up to twice the level
// (+6 dB) after the saturation, and half the roughness knob's range added on top of the knob. Timbre moves the
// throat: towards the snout it raises the formants by up to half an octave and opens the nose by up to half the
// snout knob's range; the other way it lowers them and closes the nose. At zero each leaves the sound exactly
// as it was, bit for bit.
namespace ExpressionShape
{
inline constexpr float maximumLevelGain = 1.0f;      // added to a level of 1 at full pressure
inline constexpr float maximumExtraRoughness = 0.5f; // added to the roughness at full pressure
inline constexpr float formantOctaves = 0.5f;        // formant shift at full timbre either way
inline constexpr float maximumSnoutShift = 0.5f;     // added to the snout at full timbre either way

// The volume a host gives the note scales the level as it stands.
inline float level (float pressure, float volume) noexcept
{
    return volume * (1.0f + maximumLevelGain * pressure);
}

inline float roughness (float rough, float pressure) noexcept
{
    return std::min (rough + maximumExtraRoughness * pressure, 1.0f);
}

inline float formantFactor (float timbre) noexcept
{
    return std::exp2 (formantOctaves * timbre);
}

inline float snout (float snout, float timbre) noexcept
{
    return std::clamp (snout + maximumSnoutShift * timbre, 0.0f, 1.0f);
}

// The recorded pig's nose is its presence peak, which the recording's own highs would otherwise drown: timbre
// also weighs it, from none (throat) to twice (snout).
inline float presenceEmphasis (float timbre) noexcept
{
    return 1.0f + timbre;
}
} // namespace ExpressionShape
} // namespace borstenspiel
