// The natural style and "Streuung" on rendered audio: whole calls of their own lengths from several takes, notes
// that differ from the last, and, in the tuned style, variety that stays in tune.

#include "engine/BorstenspielProcessor.h"
#include "support/Pitch.h"
#include "support/Spectrum.h"
#include "support/StyleRig.h"
#include "support/Takes.h"
#include "support/VoiceRig.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

using namespace borstenspiel;

namespace
{
using namespace StyleTesting;

// The largest normalised cross-correlation of two stretches over every lag: 1 for the same sound wherever it starts.
double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t size = Spectrum::powerOfTwoFrom (a.size() + b.size());
    const Spectrum::Transform transform (size);
    std::vector<std::complex<double>> x (size), y (size);
    double energyA = 0.0, energyB = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        x[i] = a[i], energyA += (double) a[i] * a[i];
    for (size_t i = 0; i < b.size(); ++i)
        y[i] = b[i], energyB += (double) b[i] * b[i];
    transform.forward (x);
    transform.forward (y);
    for (size_t k = 0; k < size; ++k)
        x[k] *= std::conj (y[k]);
    transform.inverse (x);
    double best = 0.0;
    for (const auto& v : x)
        best = std::max (best, std::abs (v.real()) / (double) size);
    return best / std::sqrt (energyA * energyB);
}
} // namespace

TEST (NaturalStyle, EachNoteIsOneWholeTakeThatEndsOnItsOwnAndNoteOffOnlyShortensIt)
{
    StyleRig natural (PlayingStyle::natural, true, 0.0f);
    natural.rig.settings.release = 0.01f;
    for (int n = 0; n < 6; ++n)
    {
        natural.rig.block (256, { { 0, on (60, 0.8f) } });
        natural.rig.run ((int) (1.0 * rate));
        EXPECT_EQ (natural.rig.voicesPlaying (60), 0) << "the note ended with its call, the key still held";
        natural.rig.block (256, { { 0, off (60) } });
        const auto held = natural.note (60, 2.0);
        const double length = soundingSeconds (held);
        EXPECT_GE (length, 0.08);
        EXPECT_LE (length, 0.5); // the longest take is 0.4 s at the key's own speed, well before the key lets go
    }
    const auto cut = natural.note (60, 0.03);
    EXPECT_LT (soundingSeconds (cut), 0.08) << "a note let go early ends early";
}

TEST (NaturalStyle, NoKeyPlaysTheSameTakeTwiceInARow)
{
    StyleRig natural (PlayingStyle::natural, true, 0.0f);
    std::vector<const float*> played;
    for (int n = 0; n < 24; ++n)
    {
        natural.rig.block (256, { { 0, on (40, 0.8f) } });
        for (int v = 0; v < natural.rig.synth.getNumVoices(); ++v)
            if (natural.rig.voice (v).getCurrentlyPlayingNote() == 40 && natural.rig.voice (v).isKeyDown())
                played.push_back (natural.rig.voice (v).recordedModel().callSample->data);
        natural.rig.block (256, { { 0, off (40) } });
        natural.rig.run (4800);
    }
    ASSERT_EQ (played.size(), 24u);
    for (size_t n = 1; n < played.size(); ++n)
        EXPECT_NE (played[n], played[n - 1]) << "note " << n;
    std::sort (played.begin(), played.end());
    EXPECT_EQ (std::unique (played.begin(), played.end()) - played.begin(), 3) << "every take is played";
}

TEST (NaturalStyle, TheTuneKnobLeavesTheTakeAsRecordedUpToItsDefault)
{
    const auto render = [] (float tune)
    {
        StyleRig natural (PlayingStyle::natural, true, 0.0f);
        natural.rig.settings.tune = tune;
        return natural.note (60, 0.5);
    };
    const auto untouched = render (0.0f);
    EXPECT_EQ (Audio::largestDifference (untouched, render (0.7f)), 0.0f);
    EXPECT_GT (Audio::largestDifference (untouched, render (1.0f)), 0.05f);
}

TEST (NaturalStyle, WithoutTakesANoteSoundsForAsLongAsItsKeyIsHeld)
{
    StyleRig noTakes (PlayingStyle::natural, true, 0.0f, false);
    const auto held = noTakes.note (60, 1.5, 0.6);
    EXPECT_GT (Audio::peak (held), 0.1f);
    EXPECT_GT (soundingSeconds (held), 1.4);
}

// "Streuung" in the tuned style: eight repeats of a key differ from one another, yet the steady part of every
// note stays on the key's pitch. At 0 % every note sounds as it always did (the fingerprints hold that).
TEST (Variety, FullyVariedRepeatsDifferYetStayInTune)
{
    for (const bool recorded : { false, true })
    {
        SCOPED_TRACE (recorded ? "recorded" : "synthetic");
        StyleRig varied (PlayingStyle::tuned, recorded, 1.0f);
        std::vector<std::vector<float>> notes;
        for (int n = 0; n < 8; ++n)
            notes.push_back (varied.note (60, 0.8, 0.3));
        for (size_t n = 1; n < notes.size(); ++n)
            EXPECT_LE (correlation (notes[n - 1], notes[n]), 0.95) << "notes " << n - 1 << " and " << n;
        for (size_t n = 0; n < notes.size(); ++n)
        {
            std::vector<double> pitches;
            for (double t = 0.45; t < 0.75; t += 0.02)
                pitches.push_back (Pitch::frameFrequency (notes[n], (size_t) (t * rate), rate, 150.0, 600.0));
            EXPECT_NEAR (Pitch::cents (Audio::median (pitches), Pitch::keyHz (60)), 0.0, 10.0) << "note " << n;
        }
    }
}

TEST (Variety, UnvariedTunedRepeatsOfOneVoiceAreAlike)
{
    // Without variety the tuned style is what it always was: a voice's repeats differ only by its own stream.
    StyleRig plain (PlayingStyle::tuned, false, 0.0f);
    const auto first = plain.note (60, 0.5);
    EXPECT_GT (Audio::peak (first), 0.1f);
    EXPECT_GT (correlation (first, plain.note (60, 0.5)), 0.9);
}
