#pragma once

#include "engine/Tuning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace borstenspiel
{
// The active tuning in one quiet line, with a button back to standard tuning while another tuning is active, and
// below them, for a while, why dropped files were not loaded. It only shows: the window loads the files and
// tells it the tuning.
class TuningIndicator : public juce::Component, private juce::Timer
{
public:
    TuningIndicator();
    ~TuningIndicator() override;

    // Shows the active tuning; a problem still showing is over.
    void showTuning (const Tuning& tuning);
    // Shows why files were not loaded, under the tuning, which stays as it is.
    void showProblem (const juce::String& message);
    // Shows why something else asked of the window was not done, in the same place and for as long.
    void showNotice (const juce::String& text);
    // While tuning files are dragged over the window, says what letting go of them does.
    void showDragHint (bool dragging);

    // Called when the return button is clicked.
    std::function<void()> onReturnToStandard;

    void resized() override;

    // The line for a tuning, e.g. "Stimmung: Five-limit just intonation · just.kbm".
    static juce::String lineFor (const Tuning& tuning);
    // Which files make the tuning, for a tooltip and a screen reader.
    static juce::String filesOf (const Tuning& tuning);

    static constexpr int lineHeight = 18;
    static constexpr int problemMilliseconds = 10000;

private:
    friend struct TuningIndicatorInspector;

    void timerCallback() override;
    void hideProblem();
    void showLine();

    juce::Label tuningLabel;
    juce::TextButton returnButton;
    juce::Label problemLabel;
    juce::String line, files;
    bool standard = true;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningIndicator)
};
} // namespace borstenspiel
