/*
 * Wraps a live editor, preset bar or tuning indicator by reference and hands out the real controls
 * inside it, so a test reads and drives the same objects the user would. The inspectors hold no
 * state of their own, so the wrapped object must outlive them. What the editor's inspector returns
 * for its preset bar and tuning indicator can be wrapped in turn by the other two. Timer-driven
 * behaviour is reached by calling the timer callback directly instead of waiting.
 */
#pragma once

#include "editor/BorstenspielEditor.h"

namespace borstenspiel
{
// Reaches the editor's controls by name, as its owner sees them.
struct EditorInspector
{
    BorstenspielEditor& editor;

    juce::Component& content() const { return editor.content; }
    bool hasBadge() const { return editor.content.badge != nullptr; }
    juce::HyperlinkButton& websiteLink() const { return editor.websiteLink; }
    PigStall& pigStall() const { return editor.pigStall; }
    PlayingKeyboard& keyboard() const { return editor.keyboard; }
    juce::Label& sourceHeading() const { return row (Parameters::source).heading; }
    juce::Label& callHeading() const { return row (Parameters::call).heading; }
    juce::Label& styleHeading() const { return row (Parameters::style).heading; }
    juce::Label& creditsLabel() const { return editor.creditsLabel; }
    // k counts from zero within the row and must be below its number of buttons.
    juce::TextButton& sourceButton (int k) const { return *row (Parameters::source).buttons[(size_t) k]; }
    juce::TextButton& callButton (int i) const { return *row (Parameters::call).buttons[(size_t) i]; }
    juce::TextButton& styleButton (int k) const { return *row (Parameters::style).buttons[(size_t) k]; }
    juce::Slider& knob (int j) const { return editor.knobs[(size_t) j]->slider; }
    juce::Label& knobLabel (int j) const { return editor.knobs[(size_t) j]->label; }
    BorstenspielEditor::ButtonRow& row (const ParameterDescription& p) const
    {
        // The index comes from the parameter's own description, so the headings and buttons above
        // follow a row if its position changes.
        return editor.rows[(size_t) p.place.position];
    }
    TuningIndicator& tuningIndicator() const { return editor.tuningIndicator; }
    PresetBar& presetBar() const { return editor.presetBar; }
    juce::TooltipWindow& tooltipWindow() const { return editor.tooltipWindow; }
};

// The preset bar's buttons and the dialog it has open.
struct PresetBarInspector
{
    PresetBar& bar;

    juce::TextButton& nameButton() const { return bar.nameButton; }
    juce::TextButton& previousButton() const { return bar.previousButton; }
    juce::TextButton& nextButton() const { return bar.nextButton; }
    juce::TextButton& saveButton() const { return bar.saveButton; }
    juce::AlertWindow* dialog() const { return bar.dialog.get(); }
    // The running check matters: a stopped timer reports an interval of 0, which would pass as 250
    // ms or less.
    bool looksAgainAndAgain() const { return bar.isTimerRunning() && bar.getTimerInterval() <= 250; }
    void look() const { bar.timerCallback(); }
    // Answers the open dialog as a click on one of its buttons would, with a name typed first where it asks.
    void answer (int button, const juce::String& name = {}) const
    {
        // Needs an open dialog, and a name only where that dialog has a text editor called "name".
        if (name.isNotEmpty())
            bar.dialog->getTextEditor ("name")->setText (name);
        // Modal callbacks run from the message queue, so the answer takes effect once pending
        // messages are delivered.
        bar.dialog->exitModalState (button);
    }
};

// The tuning's line, its return button and its problem line.
struct TuningIndicatorInspector
{
    TuningIndicator& indicator;

    juce::Label& line() const { return indicator.tuningLabel; }
    juce::TextButton& returnButton() const { return indicator.returnButton; }
    juce::Label& problem() const { return indicator.problemLabel; }
    // Milliseconds while the timer runs, 0 once it has stopped.
    int problemTimerInterval() const { return indicator.isTimerRunning() ? indicator.getTimerInterval() : 0; }
    void letProblemTimeOut() const { indicator.timerCallback(); }
};
} // namespace borstenspiel
