#pragma once

#include "engine/BorstenspielProcessor.h"
#include "support/Audio.h"
#include "support/Midi.h"
#include "support/Takes.h"
#include "support/VoiceRig.h"
#include "voice/PigSynthVoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

// A rig that plays one model in one style with the notes' shared variety, for the natural style's tests.
namespace borstenspiel::StyleTesting
{
inline constexpr double rate = 48000.0;

inline const BorstenspielProcessor& decoder()
{
    static const BorstenspielProcessor instrument; // the instrument's recordings
    return instrument;
}

// A rig playing one model in a style, with takes and the notes' shared variety.
struct StyleRig
{
    VoiceRig<PigSynthVoice> rig { 32, rate, 1 };
    TestTakes takes { decoder().recordings() };
    NoteVariety variety;

    StyleRig (PlayingStyle style, bool recorded, float vary, bool withTakes = true)
    {
        rig.settings.calls = decoder().recordings();
        rig.settings.useRecordings = recorded;
        rig.settings.style = style;
        rig.settings.vary = vary;
        rig.settings.variety = &variety;
        if (withTakes)
            takes.into (rig.settings);
    }

    // One note held for the given time, then let go, then silence: its stretch of the output.
    std::vector<float> note (int key, double held, double after = 0.4, float velocity = 0.8f)
    {
        const size_t from = rig.rendered[0].size();
        rig.block (256, { { 0, on (key, velocity) } });
        rig.run (std::max (0, (int) (held * rate) - 256));
        rig.block (256, { { 0, off (key) } });
        rig.run ((int) (after * rate));
        return { rig.rendered[0].begin() + (long) from, rig.rendered[0].end() };
    }
};

// Seconds from the first to the last sample within 50 dB of the loudest.
inline double soundingSeconds (const std::vector<float>& x)
{
    const float peak = Audio::peak (x), floor = peak * 0.00316f;
    const auto loud = [floor] (float s) { return std::abs (s) > floor; };
    const auto first = std::find_if (x.begin(), x.end(), loud);
    const auto last = std::find_if (x.rbegin(), x.rend(), loud);
    return first == x.end() ? 0.0 : (double) ((x.rend() - last) - (first - x.begin())) / rate;
}

} // namespace borstenspiel::StyleTesting
