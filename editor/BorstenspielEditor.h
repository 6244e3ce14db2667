#pragma once

#include "editor/PigStall.h"
#include "editor/PlayingKeyboard.h"
#include "editor/PresetBar.h"
#include "editor/TuningIndicator.h"
#include "editor/VelmorLookAndFeel.h"
#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace borstenspiel
{
class BorstenspielProcessor;

// The instrument's window: header with badge, logo and title, the source, call and playing style rows, the credits
// line, the pig pen with the active tuning along its top, ten knobs and the on-screen keyboard. Everything is laid out
// once in a 980 × 680 design space that one transform scales to the window. The knobs and the button rows are
// made from the parameters' descriptions: their names, tooltips, accessible texts and places. Scala files
// dropped anywhere on the window retune the keys, a preset file loads its sound. Tooltips show on hovering.
class BorstenspielEditor : public juce::AudioProcessorEditor,
                           public juce::FileDragAndDropTarget,
                           private juce::ChangeListener
{
public:
    explicit BorstenspielEditor (BorstenspielProcessor& processorToShow);
    ~BorstenspielEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Interested in scales (.scl) and keyboard maps (.kbm) when nothing else comes along, or in one preset file.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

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
        explicit Knob (const ParameterDescription& described)
            : parameter (described)
        {
        }

        const ParameterDescription& parameter;
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // One segmented row of buttons under its heading, one button per item of a choice, the chosen one lit.
    struct ButtonRow
    {
        const ParameterDescription* parameter = nullptr;
        juce::RangedAudioParameter* hostParameter = nullptr;
        juce::Label heading;
        std::vector<std::unique_ptr<juce::TextButton>> buttons;
        std::unique_ptr<juce::ParameterAttachment> attachment;
    };

    void addButtonRow (const ParameterDescription& parameter);
    void addKnob (const ParameterDescription& parameter);
    void rowValueChanged (ButtonRow& row, float value);
    // What plays: the recordings with "Echte Schweine", the takes in the natural style with either source.
    void recordingsChanged();
    bool recordedSource = false, naturalStyle = false;
    Knob* knobOf (const ParameterDescription& parameter);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void tuningChanged();

    BorstenspielProcessor& processorRef;
    VelmorLookAndFeel lookAndFeel;
    Content content;
    juce::HyperlinkButton websiteLink;
    PresetBar presetBar;
    PigStall pigStall;
    TuningIndicator tuningIndicator;
    PlayingKeyboard keyboard;
    juce::Label creditsLabel;
    std::array<ButtonRow, 3> rows;            // from top to bottom
    std::vector<std::unique_ptr<Knob>> knobs; // from left to right
    // Inside the window, so that its tips scale with nothing and need no window of their own in a host.
    juce::TooltipWindow tooltipWindow { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorstenspielEditor)
};
} // namespace borstenspiel
