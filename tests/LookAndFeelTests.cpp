// The window's look and feel: fonts, colour table, slider layout and the rotary knob as painted.

#include "editor/UiFont.h"
#include "editor/VelmorLookAndFeel.h"
#include "support/Gui.h"

#include <cmath>

using namespace borstenspiel;

namespace
{
using LookAndFeelTest = GuiTest;

TEST_F (LookAndFeelTest, TextIsSegoeUiOrItsInstalledStandInAndRendersInEveryStyle)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    EXPECT_EQ (uiTypefaceName(), installed.contains ("Segoe UI") ? "Segoe UI" : "Open Sans");

    for (int style : { juce::Font::plain, juce::Font::bold, juce::Font::italic })
    {
        const auto font = uiFont (12.5f, style);
        EXPECT_EQ (font.getTypefaceName(), uiTypefaceName());
        EXPECT_FLOAT_EQ (font.getHeight(), 12.5f);
        EXPECT_EQ (font.getStyleFlags(), style);

        // A face the system does not have would give no glyphs at all.
        juce::GlyphArrangement glyphs;
        // The -1 takes in all glyphs from the first on, and false leaves whitespace out of the
        // width.
        glyphs.addLineOfText (font, "Grunz", 0.0f, 0.0f);
        EXPECT_GT (glyphs.getBoundingBox (0, -1, false).getWidth(), 20.0f) << style;
    }
}

TEST_F (LookAndFeelTest, LabelsAndButtonsUseFixedFontsWhateverTheirOwn)
{
    VelmorLookAndFeel lookAndFeel;
    juce::Label label;
    // Size and style both differ from what is expected below, so a look and feel that passed the
    // label's own font through would fail.
    label.setFont (juce::Font (30.0f, juce::Font::bold | juce::Font::italic));
    juce::TextButton button ("Oink");

    const auto labelFont = lookAndFeel.getLabelFont (label);
    EXPECT_EQ (labelFont.getTypefaceName(), uiTypefaceName());
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 12.5f);
    EXPECT_EQ (labelFont.getStyleFlags(), juce::Font::plain);

    // A font size derived from the button's height could not come out as 14 for all three.
    for (int height : { 10, 28, 80 })
    {
        const auto buttonFont = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_EQ (buttonFont.getTypefaceName(), uiTypefaceName());
        EXPECT_FLOAT_EQ (buttonFont.getHeight(), 14.0f);
        EXPECT_EQ (buttonFont.getStyleFlags(), juce::Font::bold);
    }
}

TEST_F (LookAndFeelTest, ColourTable)
{
    // Pairs of colour id and expected ARGB value, with alpha in the top byte: 0x662aa7ff has alpha
    // 102 of 255, and 0x00000000 is fully transparent. The ids are written as plain numbers, so
    // the table does not follow a change of the framework's constants.
    const std::pair<int, juce::uint32> table[] = {
        { 0x1001400, 0xffcfe3ff }, { 0x1001700, 0x00000000 }, { 0x1001500, 0x00000000 }, { 0x1001600, 0x662aa7ff },
        { 0x1000281, 0xff8fd0ff }, { 0x1000284, 0xffffffff }, { 0x1000206, 0xff2aa7ff }, { 0x1000200, 0xff061430 },
        { 0x1000204, 0xffffffff }, { 0x1000100, 0x14ffffff }, { 0x1000101, 0xff2aa7ff }, { 0x1000102, 0xffcfe3ff },
        { 0x1000103, 0xffffffff }, { 0x1000c00, 0xff2f5f9e }, { 0x1001b00, 0xff061430 }, { 0x1001c00, 0xffcfe3ff },
        { 0x1001c10, 0xff2f5f9e },
    };

    VelmorLookAndFeel lookAndFeel;
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << id;

    // Everything else keeps the framework's dark scheme.
    juce::LookAndFeel_V4 stock;
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
               stock.findColour (juce::ResizableWindow::backgroundColourId));
}

TEST_F (LookAndFeelTest, TheValueBoxSitsAtTheBottomAsWideAsTheSlider)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> knob, box;
    };
    // The box takes 20 pixels from the bottom and the knob gets the rest: 106 - 20 = 86. At a
    // height of 15 the box shrinks to the whole slider and the knob's height is 0, not negative.
    const Case cases[] = {
        { 85, 106, { 0, 0, 85, 86 }, { 0, 86, 85, 20 } },
        { 85, 15, { 0, 0, 85, 0 }, { 0, 0, 85, 15 } },
        { 200, 40, { 0, 0, 200, 20 }, { 0, 20, 200, 20 } },
    };

    VelmorLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        // The slider asks for a box of 92 by 18, which matches none of the expected boxes, so the
        // layout must come from the look and feel and not from this request.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 18);
        slider.setSize (c.width, c.height);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.knob) << c.width << " x " << c.height;
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.width << " x " << c.height;
    }
}

// A knob as the editor builds one, painted at 85 × 106 with the value at a proportion of its travel.
class KnobPicture : public GuiTest
{
protected:
    // Angles are in radians, clockwise from twelve o'clock. The travel runs from 225° to 495°,
    // which is 270° through the top and ends at the lower right.
    static constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

    juce::Image paintKnob (double proportion, bool enabled = true)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setRotaryParameters (startAngle, endAngle, true);
        // The range comes before the value because a slider clamps its value to the range it has.
        // From 0 to 1, value and proportion are the same number.
        slider.setRange (0.0, 1.0);
        slider.setValue (proportion);
        slider.setEnabled (enabled);
        slider.setBounds (0, 0, 85, 106);
        auto picture = paintOf (slider);
        // Detached only after painting, which needs it, and before the slider is destroyed.
        slider.setLookAndFeel (nullptr);
        return picture;
    }

    // The pixel on the arc's centre line at a proportion of the travel: centre (42.5, 43), radius 37.
    static juce::Colour arcPixel (const juce::Image& picture, float proportion)
    {
        // Sine gives x and negated cosine gives y, because the angle starts at the top and y grows
        // downwards. Proportion 0 is 225°, which lands on pixel (16, 69) at the lower left.
        const auto angle = startAngle + proportion * (endAngle - startAngle);
        return picture.getPixelAt (juce::roundToInt (42.5f + 37.0f * std::sin (angle)),
                                   juce::roundToInt (43.0f - 37.0f * std::cos (angle)));
    }

    // Yellow and orange both have much red and little blue; the limit on blue keeps out the
    // pointer's white.
    static bool isWarm (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 120; }
    static bool isTrack (juce::Colour c) { return colourDistance (c, juce::Colour (0xff1d3b66)) <= 12; }

    VelmorLookAndFeel lookAndFeel;
};

TEST_F (KnobPicture, TheValueArcRunsFromTheStartToTheValueOnlyAboveATinyValueAndOnlyWhileEnabled)
{
    const auto half = paintKnob (0.5);
    // The probes at 0.45 and 0.55 are each 13.5° from the arc's end, almost 9 pixels along the
    // circle, which leaves room for how the end itself is drawn.
    EXPECT_TRUE (isWarm (arcPixel (half, 0.02f)));
    EXPECT_TRUE (isWarm (arcPixel (half, 0.45f)));
    EXPECT_TRUE (isTrack (arcPixel (half, 0.55f)));
    EXPECT_TRUE (isTrack (arcPixel (half, 0.98f)));
    // Yellow at the lower left, orange towards the upper right.
    EXPECT_GT (arcPixel (half, 0.02f).getGreen(), arcPixel (half, 0.45f).getGreen() + 40);

    const auto full = paintKnob (1.0);
    EXPECT_TRUE (isWarm (arcPixel (full, 0.02f)));
    EXPECT_TRUE (isWarm (arcPixel (full, 0.98f)));

    // The limit lies between these values: 0.002 still paints an arc, 0.001 does not. An arc of
    // 0.002 spans only about half a degree, so the pixel at the very start is the one to look at.
    EXPECT_TRUE (isWarm (arcPixel (paintKnob (0.002), 0.0f)));
    for (auto proportion : { 0.0, 0.001 })
        EXPECT_TRUE (isTrack (arcPixel (paintKnob (proportion), 0.0f))) << proportion;

    // Disabled: no arc even high up; the rest of the knob is drawn as usual.
    const auto disabled = paintKnob (0.9, false);
    // Both places lie below 0.9 and would be warm on an enabled knob.
    EXPECT_TRUE (isTrack (arcPixel (disabled, 0.02f)));
    EXPECT_TRUE (isTrack (arcPixel (disabled, 0.5f)));
    // This square's farthest corner is about 30 pixels from the centre, inside the arc's radius of
    // 37, so it compares body and pointer without the arc.
    EXPECT_EQ (largestPixelDifference (disabled, paintKnob (0.9), { 22, 22, 42, 42 }), 0);
}

TEST_F (KnobPicture, ThePointerPointsAtTheValueFromTheBodysCentre)
{
    const juce::Colour white (0xffffffff);
    const auto middle = paintKnob (0.5);
    // Straight up at the middle of the travel: white between 11 and 27 pixels above the centre only.
    EXPECT_EQ (colourDistance (middle.getPixelAt (42, 43 - 20), white), 0);
    EXPECT_EQ (colourDistance (middle.getPixelAt (42, 43 - 13), white), 0);
    // Too near the centre for the pointer, and the next probe lies on the opposite side: a line
    // through the centre or right across the body would fail.
    EXPECT_GT (colourDistance (middle.getPixelAt (42, 43 - 5), white), 100);
    EXPECT_GT (colourDistance (middle.getPixelAt (42, 43 + 20), white), 100);

    // At the minimum it points to the lower left (225° clockwise from twelve o'clock).
    const auto minimum = paintKnob (0.0);
    // 20 pixels along the diagonal are about 14.1 in each direction, which gives pixel (28, 57).
    // The slanted line may blend with the body there, so the match need not be exact as it is for
    // the upright pointer.
    const auto along = 20.0f / std::sqrt (2.0f);
    EXPECT_LE (
        colourDistance (minimum.getPixelAt (juce::roundToInt (42.5f - along), juce::roundToInt (43.0f + along)), white),
        40);
    // The spot that is white at half travel must not be white now, so a pointer that stayed
    // upright would be noticed.
    EXPECT_GT (colourDistance (minimum.getPixelAt (42, 43 - 20), white), 100);
}
} // namespace
