#pragma once

#include "voice/BandBank.h"
#include "voice/Call.h"
#include "voice/VoiceBlocks.h"

#include <algorithm>
#include <cmath>

namespace borstenspiel
{
// How the synthetic pig calls in the natural style: not a tone with a little breath but what a pig's larynx and
// snout make, breath and turbulence noise pulsed by an irregular glottis and shaped by broad formant regions.
//
// The grunt is a bout of pulses at the key's rate (a low key, a slow pulse), most of its energy noise in the
// formant regions of a pig's throat, 0.25-0.7, 1.0-1.3, 2.1-2.6 and 3.1-3.6 kHz; each pulse lets the breath
// through (the noise is gated by the glottal cycle) and a slow flutter of the whole call adds the grunt's own
// pulsing. The squeal is a scream: a high, chaotically wavering source whose noise fills bands between 1 and
// 4 kHz that waver with it. The oink sits between, short and nasal.
struct NaturalVoicing
{
    float formants[bandCount];  // Hz, for a middle-sized pig at centreKey; a last band of 0 sits on the pitch
    float qualities[bandCount]; // broad regions, not narrow peaks
    float gains[bandCount];     // each band's peak gain; the fifth is the snout's and is added, not subtracted
    float sawLevel;             // the glottal pulses beside the noise
    float aspiration;           // breath and turbulence noise
    float openShare;            // the share of each glottal cycle the breath passes in full
    float closedBreath;         // how much of it passes in the rest of the cycle
    float jitter, roughJitter;  // how far the pulse rate strays (a fraction), and how much more at full roughness
    float jitterHertz;          // how fast it strays
    float wanderSemitones;      // how far the call's pitch wavers, slowly
    float formantWander;        // and its formants with it (a fraction)
    float wanderSeconds;        // how often the wavering takes a new course
    float flutterHertz;         // the call's own pulsing (the tremolo), around this rate
    float flutterDepth, roughFlutter;
    float lengthSeconds;    // a typical call's length, for a middle-sized pig at the middle key
    float rise, fall;       // the call's envelope: the share of the call it swells over, and how far it fades
    float contourSemitones; // how far the pitch moves over the call
    int centreKey;          // the key whose pig the formants and length are for
};

namespace NaturalVoicings
{
inline constexpr NaturalVoicing grunt = []
{
    NaturalVoicing v {};
    v.formants[0] = 720.0f;
    v.formants[1] = 1250.0f;
    v.formants[2] = 2350.0f;
    v.formants[3] = 3350.0f;
    v.formants[4] = 950.0f;
    v.formants[5] = 350.0f;
    v.qualities[0] = 3.0f;
    v.qualities[1] = 4.0f;
    v.qualities[2] = 6.0f;
    v.qualities[3] = 7.0f;
    v.qualities[4] = 3.0f;
    v.qualities[5] = 2.5f;
    v.gains[0] = 1.0f;
    v.gains[1] = 0.25f;
    v.gains[2] = 0.3f;
    v.gains[3] = 0.2f;
    v.gains[4] = 0.4f;
    v.gains[5] = 0.7f;
    v.sawLevel = 0.6f;
    v.aspiration = 0.4f;
    v.openShare = 0.3f;
    v.closedBreath = 0.12f;
    v.jitter = 2.0f;
    v.roughJitter = 1.0f;
    v.jitterHertz = 300.0f;
    v.wanderSemitones = 0.6f;
    v.formantWander = 0.05f;
    v.wanderSeconds = 0.06f;
    v.flutterHertz = 28.0f;
    v.flutterDepth = 0.55f;
    v.roughFlutter = 0.3f;
    v.lengthSeconds = 0.3f;
    v.rise = 0.08f;
    v.fall = 0.6f;
    v.contourSemitones = 2.0f;
    v.centreKey = 42;
    return v;
}();

inline constexpr NaturalVoicing oink = []
{
    NaturalVoicing v {};
    v.formants[0] = 760.0f;
    v.formants[1] = 1250.0f;
    v.formants[2] = 2450.0f;
    v.formants[3] = 3400.0f;
    v.formants[4] = 1200.0f;
    v.formants[5] = 0.0f;
    v.qualities[0] = 2.5f;
    v.qualities[1] = 4.0f;
    v.qualities[2] = 6.0f;
    v.qualities[3] = 7.0f;
    v.qualities[4] = 2.0f;
    v.qualities[5] = 1.2f;
    v.gains[0] = 0.9f;
    v.gains[1] = 0.3f;
    v.gains[2] = 0.12f;
    v.gains[3] = 0.08f;
    v.gains[4] = 0.4f;
    v.gains[5] = 0.1f;
    v.sawLevel = 0.45f;
    v.aspiration = 0.4f;
    v.openShare = 0.35f;
    v.closedBreath = 0.15f;
    v.jitter = 2.0f;
    v.roughJitter = 1.0f;
    v.jitterHertz = 400.0f;
    v.wanderSemitones = 0.8f;
    v.formantWander = 0.05f;
    v.wanderSeconds = 0.05f;
    v.flutterHertz = 36.0f;
    v.flutterDepth = 0.6f;
    v.roughFlutter = 0.3f;
    v.lengthSeconds = 0.22f;
    v.rise = 0.12f;
    v.fall = 0.4f;
    v.contourSemitones = 2.0f;
    v.centreKey = 60;
    return v;
}();

inline constexpr NaturalVoicing squeal = []
{
    NaturalVoicing v {};
    v.formants[0] = 1500.0f;
    v.formants[1] = 2200.0f;
    v.formants[2] = 2900.0f;
    v.formants[3] = 3600.0f;
    v.formants[4] = 1800.0f;
    v.formants[5] = 0.0f;
    v.qualities[0] = 6.0f;
    v.qualities[1] = 7.0f;
    v.qualities[2] = 7.0f;
    v.qualities[3] = 8.0f;
    v.qualities[4] = 4.0f;
    v.qualities[5] = 2.0f;
    v.gains[0] = 0.8f;
    v.gains[1] = 1.0f;
    v.gains[2] = 0.7f;
    v.gains[3] = 0.5f;
    v.gains[4] = 0.5f;
    v.gains[5] = 0.65f;
    v.sawLevel = 0.6f;
    v.aspiration = 0.42f;
    v.openShare = 0.5f;
    v.closedBreath = 0.45f;
    v.jitter = 2.5f;
    v.roughJitter = 1.0f;
    v.jitterHertz = 200.0f;
    v.wanderSemitones = 1.6f;
    v.formantWander = 0.1f;
    v.wanderSeconds = 0.03f;
    v.flutterHertz = 55.0f;
    v.flutterDepth = 0.4f;
    v.roughFlutter = 0.3f;
    v.lengthSeconds = 0.4f;
    v.rise = 0.2f;
    v.fall = 0.35f;
    v.contourSemitones = 4.0f;
    v.centreKey = 84;
    return v;
}();

inline const NaturalVoicing& of (Call call) noexcept
{
    return call == Call::grunt ? grunt : call == Call::squeal ? squeal : oink;
}
} // namespace NaturalVoicings

// One natural call as its note draws it from its own stream: how long it lasts, the throat it comes from, how
// bright it is and how fast it flutters. No two are alike; "Streuung" spreads them further.
struct NaturalCall
{
    float lengthSeconds = 0.3f;
    float formantFactor = 1.0f; // this call's throat, a little larger or smaller
    float brightness = 1.0f;    // a factor on the upper regions' gains
    float flutterHertz = 28.0f;
    float contourSemitones = 0.0f; // where this call's pitch goes over its length
    // Factors on each band's frequency and gain: no two throats alike.
    float placement[bandCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float emphasis[bandCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // size: the factor on a typical call's length for the key and age; effort: the velocity, 0..1; spread: the
    // "Streuung" knob, 0..1.
    static NaturalCall draw (const NaturalVoicing& voicing, float size, float effort, float spread,
                             Xorshift32& random) noexcept
    {
        const float wide = 1.0f + std::fmin (std::fmax (spread, 0.0f), 1.0f); // a NaN counts as none
        const float length = random.next(), throat = random.next(), bright = random.next(), flutter = random.next(),
                    contour = random.next();
        NaturalCall c;
        c.lengthSeconds = std::clamp (
            voicing.lengthSeconds * size * (0.8f + 0.4f * effort) * std::exp2 (0.9f * wide * length), 0.1f, 1.1f);
        c.formantFactor = std::exp2 (0.25f * wide * throat);
        c.brightness = std::exp2 (0.8f * wide * bright + 0.5f * (effort - 0.5f));
        c.flutterHertz = voicing.flutterHertz * std::exp2 (0.5f * wide * flutter);
        c.contourSemitones = voicing.contourSemitones * (0.75f + 0.5f * effort) * (1.0f + 0.4f * wide * contour);
        for (int i = 0; i < bandCount; ++i)
        {
            c.placement[i] = std::exp2 (0.15f * wide * random.next()); // +- 1.8 semitones, twice that at full spread
            c.emphasis[i] = std::exp2 (wide * random.next());          // +- 6 dB, twice that at full spread
        }
        return c;
    }
};

// The call's envelope at share s (0..1) of its length: a swell over its first part, then a fade.
inline float naturalCallShape (const NaturalVoicing& voicing, float s) noexcept
{
    return std::fmin (s / voicing.rise, 1.0f) * (1.0f - voicing.fall * s * s);
}

// Semitones off the key at share s of the call: the grunt falls, the oink rises and falls again, the squeal
// arches; depth is how far this call goes. Each contour is on the key for half its length and around it for the
// rest: the call's pitch centre is the key's.
inline float naturalContour (Call call, float s, float depth) noexcept
{
    if (call == Call::grunt)
        return -depth * (s - 0.5f);
    return depth * (4.0f * s * (1.0f - s) - 0.75f);
}
} // namespace borstenspiel
