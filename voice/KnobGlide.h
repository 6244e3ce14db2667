#pragma once

#include "voice/VoiceSettings.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace borstenspiel
{
// The knobs a sounding note follows, as it hears them: a continuous knob moved while the note sounds reaches its
// new value in a straight line over its glide time, a control step at a time, so that no move puts a step into
// the sound; a knob left alone is exactly where it was set. A note's own level glides as the knobs do. The choices,
// the room and the output level (which the processor glides itself) and "Streuung" (read as a call is drawn) follow
// at once.
class KnobGlide
{
public:
    static constexpr float seconds = 0.02f; // every voice knob's glide
    static constexpr int count = 8;

    // Calls f (knob, index) for every knob that glides: the one list of them.
    template<class F>
    static void forEachKnob (F&& f) noexcept
    {
        f (&SoundParameters::tune, 0);
        f (&SoundParameters::spike, 1);
        f (&SoundParameters::age, 2);
        f (&SoundParameters::rough, 3);
        f (&SoundParameters::snout, 4);
        f (&SoundParameters::breath, 5);
        f (&SoundParameters::release, 6);
        f (&SoundParameters::noteLevel, 7);
    }

    // A note starts where the knobs are set.
    void start (SoundParameters& heard, const SoundParameters& set) noexcept
    {
        heard = set;
        targets = set;
        stepsLeft.fill (0);
        gliding = false;
    }

    // The knobs as set now: what moved glides from where it is heard to its new value, over glideSteps control steps.
    void follow (SoundParameters& heard, const SoundParameters& set, int32_t glideSteps) noexcept
    {
        SoundParameters next = set;
        forEachKnob (
            [&] (float SoundParameters::*knob, int i)
            {
                if (set.*knob != targets.*knob)
                {
                    targets.*knob = set.*knob;
                    stepsLeft[(size_t) i] = glideSteps;
                    step[(size_t) i] = (set.*knob - heard.*knob) / (float) glideSteps;
                    gliding = true;
                }
                next.*knob = heard.*knob;
            });
        heard = next;
    }

    // One control step of every glide in progress; the last lands exactly on the value set.
    void advance (SoundParameters& heard) noexcept
    {
        if (gliding) // most steps: nothing moves
            advanceGlides (heard);
    }

    bool inProgress() const noexcept { return gliding; }

    // The control steps a glide takes at a rate: at least one.
    static int32_t stepsAt (float sampleRate, int controlInterval) noexcept
    {
        const auto steps = (int32_t) std::lround (seconds * sampleRate / (float) controlInterval);
        return steps > 1 ? steps : 1;
    }

private:
    SoundParameters targets;
    std::array<float, count> step {};
    std::array<int32_t, count> stepsLeft {};
    bool gliding = false;

    // Out of the way of the steps without a glide.
    [[gnu::noinline]] void advanceGlides (SoundParameters& heard) noexcept
    {
        bool stillGliding = false;
        forEachKnob (
            [&] (float SoundParameters::*knob, int i)
            {
                auto& left = stepsLeft[(size_t) i];
                if (left <= 0)
                    return;
                heard.*knob = --left == 0 ? targets.*knob : heard.*knob + step[(size_t) i];
                stillGliding = stillGliding || left > 0;
            });
        gliding = stillGliding;
    }
};
} // namespace borstenspiel
