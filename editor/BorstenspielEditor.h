#pragma once

#include "editor/PigStall.h"
#include "editor/VelmorLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>
#include <memory>

class BorstenspielProcessor;

// The instrument's window: header with badge, logo and title, the source and call rows, the credits line, the
// pig pen, nine knobs and the on-screen keyboard. Everything is laid out once in a 980 × 680 design space
// that one transform scales to the window.
class BorstenspielEditor : public juce::AudioProcessorEditor
{
public:
    explicit BorstenspielEditor (BorstenspielProcessor& processor);
    ~BorstenspielEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int designWidth = 980;
    static constexpr int designHeight = 680;

private:
    friend struct EditorInspector;

    // Parent of every control: paints the background and the header.
    class Content : public juce::Component
    {
    public:
        Content();
        ~Content() override;

        void paint (juce::Graphics& g) override;

    private:
        friend struct EditorInspector;

        std::unique_ptr<juce::Drawable> badge;
    };

    // One rotary control with its name above it.
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // One segmented row of buttons, one per choice of a parameter, lit by the parameter's value.
    template<size_t numButtons>
    void addChoiceRow (std::array<juce::TextButton, numButtons>& buttons,
                       std::unique_ptr<juce::ParameterAttachment>& attachment, const char* parameterId,
                       const char* const (&tooltips)[numButtons], const int (&edges)[numButtons],
                       std::function<void (float)> valueChanged);
    void addKnob (Knob& knob, const juce::String& parameterId, const juce::String& name,
                  const juce::String& description);
    void callValueChanged (float value);
    void sourceValueChanged (float value);

    BorstenspielProcessor& processorRef;
    VelmorLookAndFeel lookAndFeel;
    Content content;
    juce::HyperlinkButton websiteLink;
    PigStall pigStall;
    juce::MidiKeyboardComponent keyboard;
    juce::Label sourceHeading;
    std::array<juce::TextButton, 2> sourceButtons;
    std::unique_ptr<juce::ParameterAttachment> sourceAttachment;
    juce::Label creditsLabel;
    juce::Label callHeading;
    std::array<juce::TextButton, 4> callButtons;
    std::unique_ptr<juce::ParameterAttachment> callAttachment;
    std::array<Knob, 9> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorstenspielEditor)
};
