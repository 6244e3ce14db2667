#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace borstenspiel
{
// The window's appearance: night blue with bright blue accents, "Segoe UI" text and a rotary knob with a
// yellow-to-orange value arc, a dark body and a white pointer.
class VelmorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmorLookAndFeel();

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};
} // namespace borstenspiel
