#include "support/HeldNote.h"
#include "support/SoundsTheSame.h"
#include "voice/PigSynthVoice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace borstenspiel;

namespace
{
// The render with an octave around centreHz raised: a band-pass copy added, decibels louder at the centre.
std::vector<float> withBandRaised (const std::vector<float>& x, double centreHz, double decibels, double sampleRate)
{
    const double w = 6.283185307179586 * centreHz / sampleRate;
    const double alpha = std::sin (w) * std::sinh (0.5 * std::log (2.0) * w / std::sin (w)); // one octave wide
    const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double extra = std::pow (10.0, decibels / 20.0) - 1.0;
    std::vector<float> y (x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double band = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = band;
        y[i] = (float) (x[i] + extra * band);
    }
    return y;
}
} // namespace

TEST (SoundsTheSame, TellsADetuneOfTwoCentsAndABandOneDecibelLouderFromTheSameNote)
{
    // Without roughness: its noise-driven pitch jitter, met at other points of the cycle once the pitch
    // differs, would add over a cent to some frames.
    HeldNote n;
    n.key = 60;
    n.seconds = 2.0;
    n.configure = [] (VoiceSettings& s) { s.rough = 0.0f; };
    const auto note = render (n);
    const auto how = comparingAround (Pitch::keyHz (n.key), rate);

    const auto again = compareSounds (note, render (n), rate, how);
    EXPECT_TRUE (soundsTheSame (again)) << again;

    // The wheel 82 steps up: 82 / 8192 of two semitones, 2.002 cents sharp, read as such by the tracker.
    n.wheel = 8192 + 82;
    const auto sharp = compareSounds (note, render (n), rate, how);
    EXPECT_NEAR (sharp.cents, 2.0, 0.5) << sharp;

    // An octave around 1414 Hz 1 dB louder at its centre: the 1 to 2 kHz band stands out.
    const auto louder = compareSounds (note, withBandRaised (note, 1414.0, 1.0, rate), rate, how);
    EXPECT_GT (louder.decibels, 0.5) << louder;
    EXPECT_LE (louder.decibels, 1.0) << louder;
    EXPECT_EQ (louder.decibelsLowHz, 1000.0) << louder;
}
