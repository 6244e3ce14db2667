/*
 * Sets the window's default colours and fonts and draws its knobs. For a slider, getSliderLayout
 * first divides the area into a dial and a value box below it; the dial's area then reaches
 * drawRotarySlider as its bounds, while createSliderTextBox supplies the box. The drawing is
 * derived from one centre and radius, so a knob scales with its slider, though the stroke widths
 * and gaps stay fixed in pixels.
 */
#include "editor/VelmorLookAndFeel.h"

#include "editor/Palette.h"
#include "editor/UiFont.h"

namespace borstenspiel
{
VelmorLookAndFeel::VelmorLookAndFeel()
{
    // These are defaults: a colour set on a component itself wins, as with the problem line of
    // TuningIndicator. The value box takes its text colour from the slider's ids, so it is mist
    // where other labels are ice.
    setColour (juce::Slider::textBoxTextColourId, Palette::mist);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, Palette::sky.withAlpha (0.4f));
    setColour (juce::Label::textColourId, Palette::ice);
    setColour (juce::Label::textWhenEditingColourId, Palette::white);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::sky);
    setColour (juce::TextEditor::backgroundColourId, Palette::night);
    setColour (juce::CaretComponent::caretColourId, Palette::white);
    setColour (juce::TextButton::buttonColourId, Palette::glass);
    setColour (juce::TextButton::buttonOnColourId, Palette::sky);
    setColour (juce::TextButton::textColourOffId, Palette::mist);
    setColour (juce::TextButton::textColourOnId, Palette::white);
    setColour (juce::ComboBox::outlineColourId, Palette::steel);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::night);
    setColour (juce::TooltipWindow::textColourId, Palette::mist);
    setColour (juce::TooltipWindow::outlineColourId, Palette::steel);
}

juce::Font VelmorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The same size whatever the button's height, which is ignored.
    return uiFont (14.0f, juce::Font::bold);
}

juce::Font VelmorLookAndFeel::getLabelFont (juce::Label&)
{
    // Labels are drawn with the font returned here, so a font set on a single label has no effect
    // under this look.
    return uiFont (12.5f, juce::Font::plain);
}

juce::Slider::SliderLayout VelmorLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The value box always sits at the bottom, as wide as the slider; the box size set on the slider is ignored.
    const auto width = slider.getWidth();
    const auto height = slider.getHeight();
    // A slider 80 high gets a dial of 60 above a box of 20. One only 15 high is all box, and the
    // dial's height is 0 rather than negative.
    const auto boxHeight = juce::jmin (height, 20);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, width, height - boxHeight };
    layout.textBoxBounds = { 0, height - boxHeight, width, boxHeight };
    return layout;
}

void VelmorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Leaves a margin of 3 pixels on each side, and stops at 0 when the area is narrower than both
    // margins.
    const auto bodyWidth = (float) juce::jmax (width - 6, 0);
    const auto bodyHeight = (float) juce::jmax (height - 6, 0);
    const auto cx = (float) x + 3.0f + bodyWidth / 2.0f;
    const auto cy = (float) y + 3.0f + bodyHeight / 2.0f;
    const auto radius = juce::jmin (bodyWidth, bodyHeight) / 2.0f;
    // The position runs from 0 to 1 between the two angles: from 4 to 8 radians, 0.25 gives 5.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // Half the stroke of 5 lies outside the path, so drawing in by 2.5 makes the arc's outer edge
    // end exactly at the radius.
    const auto arcRadius = radius - 2.5f;
    const juce::PathStrokeType arcStroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::frame);
    g.strokePath (track, arcStroke);

    // At the very start the arc is left out, as its rounded ends would still show as a dot. A
    // disabled knob shows the bare track, but keeps its pointer.
    if (slider.isEnabled() && sliderPos > 0.001f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        // The gradient spans the whole dial from bottom left to top right, not the arc, so a spot
        // on the ring keeps its colour as the value grows.
        g.setGradientFill (juce::ColourGradient (Palette::sun, cx - radius, cy + radius, Palette::ember, cx + radius,
                                                 cy - radius, false));
        g.strokePath (valueArc, arcStroke);
    }

    // With a radius of 27 the arc covers 22 to 27 and the body ends at 18, which leaves a ring of
    // 4 between them.
    const auto bodyRadius = radius - 9.0f;
    g.setGradientFill (juce::ColourGradient (Palette::navy.brighter (0.25f), cx, cy - bodyRadius, Palette::night, cx,
                                             cy + bodyRadius, false));
    g.fillEllipse (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);

    g.setColour (slider.isMouseOverOrDragging() ? Palette::sky : Palette::steel);
    g.drawEllipse (cx - bodyRadius, cy - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius, 1.0f);

    juce::Path pointer;
    // Built pointing straight up around the origin, 3 inside the body's edge: for a body radius of
    // 18 it reaches from 15 to 5.1 above the centre. It has to be turned before it is moved, or it
    // would swing around the component's corner.
    pointer.addRoundedRectangle (-1.5f, 3.0f - bodyRadius, 3.0f, 0.55f * bodyRadius, 1.5f, 1.5f, true, true, true,
                                 true);
    g.setColour (Palette::white);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
// A knob's value box, where a value can be typed, is named after its knob for a screen reader.
juce::Label* VelmorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // The title is copied when the box is made; a knob renamed later keeps the old name on its box
    // until that is created anew.
    box->setTitle (slider.getTitle());
    return box;
}
} // namespace borstenspiel
