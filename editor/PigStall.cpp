#include "editor/PigStall.h"

#include "editor/Palette.h"
#include "editor/UiFont.h"

#include <cmath>

namespace
{
constexpr const char* penNames[PigPen::numPens] = {
    "Eber",
    "Alte Sau",
    "Sau",
    "Jungsau",
    "L\xc3\xa4"
    "ufer",
    "Ferkel",
    "Spanferkel",
};

constexpr float activityFactor = 0.35f;
constexpr float phaseStep = 0.45f;
constexpr int tickMilliseconds = 33;

float bodyBlendForPen (int pen)
{
    return (float) (PigPen::numPens - 1 - pen) * 0.65f / (float) (PigPen::numPens - 1);
}

juce::Font penFont (const char* style, float height)
{
    return juce::Font (uiTypefaceName(), style, height);
}

// The raw "call" value truncated to a choice index and held within 0..3 (a NaN counts as 0).
int clampedCallChoice (float raw)
{
    return raw >= 3.0f ? 3 : (raw >= 1.0f ? (int) raw : 0);
}

void drawCentred (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace

float PigPen::pigScaleForPen (int pen)
{
    return 0.86f + (float) pen * (0.44f - 0.86f) / 6.0f;
}

juce::String PigPen::noteLabel (int note)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return {};

    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

juce::String PigPen::frequencyText (int note)
{
    const auto frequency = 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);

    if (frequency < 100.0f)
        return juce::String ((double) frequency, 1) + " Hz";

    return juce::String (juce::roundToInt (frequency)) + " Hz";
}

juce::String PigPen::callBubbleText (int call)
{
    switch (call)
    {
        case 1:
            return "Grunz!";
        case 2:
            return "Oink!";
        case 3:
            return "Quiiiek!";
        default:
            return {};
    }
}

juce::String PigPen::bubbleCallLine (int callChoice, int note)
{
    if (callChoice != 0)
        return callBubbleText (callChoice);

    // The same key split as the voices' own choice, so the bubble names the call that sounds.
    return callBubbleText (note < 48 ? 1 : (note <= 71 ? 2 : 3));
}

juce::String PigPen::bubbleDetailLine (int note)
{
    return noteLabel (note) + juce::String::fromUTF8 (" \xc2\xb7 ") + frequencyText (note);
}

PigStall::PigStall (juce::MidiKeyboardState& keyboardStateToWatch, const std::atomic<float>* callChoiceValue)
    : keyboardState (keyboardStateToWatch)
    , callChoice (callChoiceValue)
{
    setInterceptsMouseClicks (false, false);
    startTimer (tickMilliseconds);
}

PigStall::~PigStall() = default;

void PigStall::timerCallback()
{
    updateActivity (activityFactor);
    phase += phaseStep;

    bool animating = false;
    for (auto value : activity)
        animating = animating || value > 0.0f;

    // While anything moves, every tick repaints; once all is still, one more frame draws the resting pigs.
    if (animating || wasAnimating)
        repaint();

    wasAnimating = animating;
}

void PigStall::updateActivity (float factor)
{
    for (int pen = 0; pen < PigPen::numPens; ++pen)
    {
        int heldNote = -1;
        const auto firstNote = PigPen::lowestNote + 12 * pen;

        for (int note = firstNote; note <= firstNote + 11; ++note)
            if (note < 128 && keyboardState.isNoteOnForChannels (0xffff, note))
                heldNote = note;

        float target = 0.0f;
        if (heldNote >= 0)
        {
            lastNote[(size_t) pen] = heldNote;
            target = 1.0f;
        }

        auto& value = activity[(size_t) pen];
        value += (target - value) * factor;
        if (value < 0.002f)
            value = 0.0f;
    }
}

void PigStall::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto ground = height - 38.0f;

    g.setColour (Palette::night.withAlpha (0.55f));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 12.0f);

    juce::Path groundStrip;
    groundStrip.addRoundedRectangle (0.0f, ground, width, 38.0f, 12.0f, 12.0f, false, false, true, true);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff7d1f3f), 0.0f, ground, juce::Colour (0xff4a1029), 0.0f, height, false));
    g.fillPath (groundStrip);

    g.setColour (Palette::sun.withAlpha (0.8f));
    g.fillRect (0.0f, ground, width, 1.5f);

    g.setColour (juce::Colour (0xff1d3b66));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 12.0f, 1.0f);

    const auto column = width / (float) PigPen::numPens;
    const auto choice = clampedCallChoice (callChoice->load());
    const auto rangeSeparator = juce::String::fromUTF8 (" \xe2\x80\x93 ");
    const auto nameFont = penFont ("Bold", 12.5f);
    const auto rangeFont = penFont ("Regular", 10.5f);

    for (int pen = 0; pen < PigPen::numPens; ++pen)
    {
        const PenPlace place { (float) pen * column, column, ((float) pen + 0.5f) * column - 8.0f, ground,
                               PigPen::pigScaleForPen (pen) };

        drawPig (g, { place.pigX, ground + 6.0f }, place.scale, pen, activity[(size_t) pen]);

        g.setFont (nameFont);
        g.setColour (Palette::white);
        drawCentred (g, juce::String::fromUTF8 (penNames[pen]), { place.columnLeft, ground + 9.0f, column, 15.0f });

        const auto firstNote = PigPen::lowestNote + 12 * pen;
        g.setFont (rangeFont);
        g.setColour (Palette::mist.withAlpha (0.8f));
        drawCentred (g, PigPen::noteLabel (firstNote) + rangeSeparator + PigPen::noteLabel (firstNote + 11),
                     { place.columnLeft, ground + 22.0f, column, 15.0f });

        drawBubble (g, pen, place, choice);
    }
}

void PigStall::drawBubble (juce::Graphics& g, int pen, const PenPlace& place, int choice) const
{
    const auto alpha = activity[(size_t) pen];
    const auto note = lastNote[(size_t) pen];

    if (! (alpha > 0.03f && note >= 0))
        return;

    const auto left = place.columnLeft + 7.0f;
    const auto boxWidth = place.columnWidth - 14.0f;
    const auto top = juce::jmax (place.ground - 100.0f * place.scale - 40.0f - 6.0f, 6.0f);
    const auto pigX = place.pigX;

    // A rounded box with its tail pointing down towards the pig's head.
    juce::Path bubble;
    bubble.addRoundedRectangle (left, top, boxWidth, 40.0f, 9.0f);
    bubble.addTriangle (pigX + 12.0f, top + 39.0f, pigX + 28.0f, top + 39.0f, pigX + 26.0f * place.scale, top + 49.0f);
    g.setColour (Palette::white.withAlpha (alpha));
    g.fillPath (bubble);

    g.setFont (penFont ("Bold", 14.0f));
    g.setColour (juce::Colour (0xff0a2147).withAlpha (alpha));
    drawCentred (g, PigPen::bubbleCallLine (choice, note), { left, top + 2.0f, boxWidth, 22.0f });

    g.setFont (penFont ("Regular", 11.5f));
    g.setColour (juce::Colour (0xff12386e).withAlpha (alpha));
    drawCentred (g, PigPen::bubbleDetailLine (note), { left, top + 20.0f, boxWidth, 18.0f });
}

void PigStall::drawPig (juce::Graphics& g, juce::Point<float> at, float scale, int pen, float alive) const
{
    const auto body = juce::Colour (0xffffb3c7).interpolatedWith (juce::Colour (0xffe88aa6), bodyBlendForPen (pen));
    const auto dark = body.darker (0.22f);
    const auto snout = body.interpolatedWith (juce::Colour (0xffff6b8a), 0.45f);

    const juce::Graphics::ScopedSaveState saved (g);

    const auto wobble = std::sin (2.0f * (float) pen + 3.1f * phase) * 0.035f * alive;

    g.setColour (Palette::black.withAlpha ((juce::uint8) 71));
    g.fillEllipse (at.x - 52.0f * scale, at.y - 4.0f * scale, 104.0f * scale, 9.0f * scale);

    const auto hop = (3.0f * std::sin (1.7f * phase + (float) pen) + 3.0f) * alive * (1.5f - 0.6f * scale);
    g.addTransform (juce::AffineTransform::rotation (wobble).scaled (scale).translated (at.x, at.y - hop));

    // From here on in pig units: origin on the ground between the feet, snout to the right, up is negative.
    const juce::PathStrokeType roundStroke (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path tail;
    tail.startNewSubPath (-50.0f, -46.0f);
    tail.cubicTo (-62.0f, -48.0f, -68.0f, -60.0f, -60.0f, -64.0f);
    tail.cubicTo (-52.0f, -68.0f, -50.0f, -56.0f, -57.0f, -55.0f);
    g.setColour (dark);
    g.strokePath (tail, roundStroke);

    g.fillRoundedRectangle (-38.0f, -22.0f, 13.0f, 22.0f, 4.0f);
    g.fillRoundedRectangle (14.0f, -22.0f, 13.0f, 22.0f, 4.0f);

    g.setColour (body);
    g.fillEllipse (-54.0f, -66.0f, 92.0f, 54.0f);
    g.fillRoundedRectangle (-24.0f, -22.0f, 13.0f, 22.0f, 4.0f);
    g.fillRoundedRectangle (27.0f, -22.0f, 13.0f, 22.0f, 4.0f);

    g.setColour (juce::Colour (0xb22a1020));
    g.fillRoundedRectangle (-24.0f, -5.0f, 13.0f, 5.0f, 2.0f);
    g.fillRoundedRectangle (27.0f, -5.0f, 13.0f, 5.0f, 2.0f);

    g.setColour (body);
    g.fillEllipse (10.0f, -86.0f, 48.0f, 46.0f);

    juce::Path ear;
    ear.startNewSubPath (18.0f, -80.0f);
    ear.quadraticTo (12.0f, -100.0f, 32.0f, -86.0f);
    ear.closeSubPath();
    g.setColour (dark);
    g.fillPath (ear);
    g.fillPath (ear, juce::AffineTransform::translation (17.0f, 2.0f));

    const auto open = (9.0f + 2.5f * std::sin (2.3f * phase)) * alive;
    g.setColour (juce::Colour (0xff7d1f3f));
    g.fillEllipse (37.0f, -53.0f - 0.15f * open, 20.0f, open + 3.0f);

    if (open > 3.0f)
    {
        g.setColour (juce::Colour (0xffff6b8a));
        g.fillEllipse (41.0f, 0.5f * open - 53.0f, 12.0f, 0.45f * open);
    }

    if (pen == 0)
    {
        juce::Path tusk;
        tusk.startNewSubPath (40.0f, -50.0f);
        tusk.lineTo (45.0f, -50.0f);
        tusk.lineTo (41.0f, -61.0f);
        tusk.closeSubPath();
        g.setColour (juce::Colour (0xfffff3d6));
        g.fillPath (tusk);
    }

    g.setColour (snout);
    g.fillEllipse (42.0f, -68.0f, 25.0f, 19.0f);

    g.setColour (juce::Colour (0xbf2a1020));
    g.fillEllipse (48.0f, -61.5f, 4.0f, 6.0f);
    g.fillEllipse (57.0f, -61.5f, 4.0f, 6.0f);

    g.setColour (juce::Colour (0xff2a1020));
    g.fillEllipse (33.0f, -75.0f, 6.5f, 7.0f - 1.5f * alive);

    g.setColour (Palette::white);
    g.fillEllipse (35.0f, -74.0f, 2.2f, 2.2f);

    if (alive > 0.05f)
    {
        g.setColour (Palette::sun.withAlpha (0.9f * alive));
        const juce::PathStrokeType arcStroke (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        for (int k = 0; k < 3; ++k)
        {
            const auto radius = 11.0f + 7.0f * (float) k;
            juce::Path arc;
            arc.addCentredArc (62.0f, -50.0f, radius, radius, 0.0f, 0.28f * juce::MathConstants<float>::pi,
                               0.72f * juce::MathConstants<float>::pi, true);
            g.strokePath (arc, arcStroke);
        }
    }
}
