#include "editor/PigStall.h"

#include "editor/Palette.h"
#include "editor/ReadOnlyValue.h"
#include "editor/UiFont.h"

#include <cmath>

namespace borstenspiel
{
namespace
{
constexpr const char* penNames[PigPen::numPens] = {
    "Eber", "Alte Sau", "Sau", "Jungsau", "Läufer", "Ferkel", "Spanferkel",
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

juce::String PigPen::frequencyText (int note, const KeyPitches& pitches)
{
    if (! pitches.sounds (note))
        return {};

    // The pitch the voices play, which a tuning may set anywhere between keys.
    const auto frequency = 440.0f * std::pow (2.0f, (pitches.pitchOf (note) - 69.0f) / 12.0f);

    if (frequency < 100.0f)
        return juce::String ((double) frequency, 1) + " Hz";

    return juce::String (juce::roundToInt (frequency)) + " Hz";
}

juce::String PigPen::callBubbleText (Call call)
{
    switch (call)
    {
        case Call::grunt:
            return "Grunz!";
        case Call::oink:
            return "Oink!";
        case Call::squeal:
            return "Quiiiek!";
        case Call::byKey:
        default:
            return {};
    }
}

// The voices' own rule, so the bubble names the call that sounds.
juce::String PigPen::bubbleCallLine (Call chosen, int note)
{
    return callBubbleText (callForNote (chosen, note));
}

juce::String PigPen::bubbleDetailLine (int note, const KeyPitches& pitches)
{
    if (! pitches.sounds (note))
        return {};

    return noteLabel (note) + juce::String::fromUTF8 (" · ") + frequencyText (note, pitches);
}

juce::String PigPen::penName (int pen)
{
    return juce::isPositiveAndBelow (pen, numPens) ? juce::String::fromUTF8 (penNames[pen]) : juce::String();
}

juce::String PigPen::callingPigsText (const std::array<int32_t, numPens>& heldNotes, Call chosen,
                                      const KeyPitches& pitches)
{
    juce::StringArray calling;
    for (int pen = 0; pen < numPens; ++pen)
        if (const auto note = heldNotes[(size_t) pen]; note >= 0)
            calling.add (penName (pen) + ": " + bubbleCallLine (chosen, note) + " " + bubbleDetailLine (note, pitches));

    if (calling.isEmpty())
        return juce::String::fromUTF8 ("Alle Schweine schweigen");
    return "Es rufen " + calling.joinIntoString (", ");
}

PigStall::PigStall (juce::MidiKeyboardState& keyboardStateToWatch, const std::atomic<float>* callChoiceValue)
    : keyboardState (keyboardStateToWatch)
    , callChoice (callChoiceValue)
{
    setInterceptsMouseClicks (false, false);
    setTitle ("Schweinestall");
    setDescription (juce::String::fromUTF8 (
        "Ein Schwein je Oktave von C1 bis B7; es ruft, solange eine Taste seiner Oktave gehalten wird"));
    spokenCalls = callingPigs();
    startTimer (tickMilliseconds);
}

PigStall::~PigStall() = default;

Call PigStall::chosenCall() const
{
    return callFromChoiceValue (callChoice->load());
}

juce::String PigStall::callingPigs() const
{
    return PigPen::callingPigsText (heldNote, chosenCall(), keyPitches);
}

void PigStall::setKeyPitches (const KeyPitches& pitches)
{
    keyPitches = pitches;
    // A bubble still showing names the new frequency, or goes if its key no longer sounds.
    repaint();
}

// The value a screen reader reads out is the calling pigs, the same words as the bubbles.
std::unique_ptr<juce::AccessibilityHandler> PigStall::createAccessibilityHandler()
{
    return readOnlyValueHandler (*this, juce::AccessibilityRole::image, [this] { return callingPigs(); });
}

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

    if (const auto calls = callingPigs(); calls != spokenCalls)
    {
        spokenCalls = calls;
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

void PigStall::updateActivity (float factor)
{
    for (int pen = 0; pen < PigPen::numPens; ++pen)
    {
        int held = -1;
        const auto firstNote = PigPen::lowestNote + 12 * pen;

        for (int note = firstNote; note <= firstNote + 11; ++note)
            if (keyPitches.sounds (note) && keyboardState.isNoteOnForChannels (0xffff, note))
                held = note;

        float target = 0.0f;
        heldNote[(size_t) pen] = held;
        if (held >= 0)
        {
            lastNote[(size_t) pen] = held;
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
    g.setGradientFill (juce::ColourGradient (Palette::mouth, 0.0f, ground, Palette::soil, 0.0f, height, false));
    g.fillPath (groundStrip);

    g.setColour (Palette::sun.withAlpha (0.8f));
    g.fillRect (0.0f, ground, width, 1.5f);

    g.setColour (Palette::frame);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 12.0f, 1.0f);

    const auto column = width / (float) PigPen::numPens;
    const auto choice = chosenCall();
    const auto rangeSeparator = juce::String::fromUTF8 (" – ");
    const auto nameFont = penFont ("Bold", 12.5f);
    const auto rangeFont = penFont ("Regular", 10.5f);

    for (int pen = 0; pen < PigPen::numPens; ++pen)
    {
        const PenPlace place { (float) pen * column, column, ((float) pen + 0.5f) * column - 8.0f, ground,
                               PigPen::pigScaleForPen (pen) };

        drawPig (g, { place.pigX, ground + 6.0f }, place.scale, pen, activity[(size_t) pen]);

        g.setFont (nameFont);
        g.setColour (Palette::white);
        drawCentred (g, PigPen::penName (pen), { place.columnLeft, ground + 9.0f, column, 15.0f });

        const auto firstNote = PigPen::lowestNote + 12 * pen;
        g.setFont (rangeFont);
        g.setColour (Palette::mist.withAlpha (0.8f));
        drawCentred (g, PigPen::noteLabel (firstNote) + rangeSeparator + PigPen::noteLabel (firstNote + 11),
                     { place.columnLeft, ground + 22.0f, column, 15.0f });

        drawBubble (g, pen, place, choice);
    }
}

void PigStall::drawBubble (juce::Graphics& g, int pen, const PenPlace& place, Call choice) const
{
    const auto alpha = activity[(size_t) pen];
    const auto note = lastNote[(size_t) pen];

    if (! (alpha > 0.03f && keyPitches.sounds (note)))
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
    g.setColour (Palette::deepBlue.withAlpha (alpha));
    drawCentred (g, PigPen::bubbleCallLine (choice, note), { left, top + 2.0f, boxWidth, 22.0f });

    g.setFont (penFont ("Regular", 11.5f));
    g.setColour (Palette::navy.withAlpha (alpha));
    drawCentred (g, PigPen::bubbleDetailLine (note, keyPitches), { left, top + 20.0f, boxWidth, 18.0f });
}

void PigStall::drawPig (juce::Graphics& g, juce::Point<float> at, float scale, int pen, float alive) const
{
    const auto body = Palette::piglet.interpolatedWith (Palette::boar, bodyBlendForPen (pen));
    const auto dark = body.darker (0.22f);
    const auto snout = body.interpolatedWith (Palette::snoutPink, 0.45f);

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

    g.setColour (Palette::hoof.withAlpha ((juce::uint8) 0xb2));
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
    g.setColour (Palette::mouth);
    g.fillEllipse (37.0f, -53.0f - 0.15f * open, 20.0f, open + 3.0f);

    if (open > 3.0f)
    {
        g.setColour (Palette::snoutPink);
        g.fillEllipse (41.0f, 0.5f * open - 53.0f, 12.0f, 0.45f * open);
    }

    if (pen == 0)
    {
        juce::Path tusk;
        tusk.startNewSubPath (40.0f, -50.0f);
        tusk.lineTo (45.0f, -50.0f);
        tusk.lineTo (41.0f, -61.0f);
        tusk.closeSubPath();
        g.setColour (Palette::tusk);
        g.fillPath (tusk);
    }

    g.setColour (snout);
    g.fillEllipse (42.0f, -68.0f, 25.0f, 19.0f);

    g.setColour (Palette::hoof.withAlpha ((juce::uint8) 0xbf));
    g.fillEllipse (48.0f, -61.5f, 4.0f, 6.0f);
    g.fillEllipse (57.0f, -61.5f, 4.0f, 6.0f);

    g.setColour (Palette::hoof);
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
} // namespace borstenspiel
