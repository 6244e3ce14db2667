/*
 * Turns the active tuning into one line of text with a tooltip, and puts short-lived messages in a
 * second line below it. Each change of tuning goes through showTuning, which stores the texts made
 * by lineFor and filesOf and then redraws and lays out anew. The drag hint only covers the stored
 * line, so ending the drag brings it back without the tuning being passed in again. A message
 * stays until the timer runs out, a tuning is shown or a drag begins, whichever comes first.
 */
#include "editor/TuningIndicator.h"

#include "editor/Palette.h"

namespace borstenspiel
{
namespace
{
// A name or description as a file gives it.
juce::String fromFile (const std::string& text)
{
    // The trim matters to the callers: a description of nothing but spaces becomes empty, so that
    // lineFor falls back to the file's name and filesOf leaves out the brackets.
    return juce::String::fromUTF8 (text.data(), (int) text.size()).trim();
}

juce::String utf8 (const char* text)
{
    // The literals hold umlauts, dots and quotation marks beyond ASCII, which juce::String's plain
    // constructor from char* does not take.
    return juce::String::fromUTF8 (text);
}

juce::String quoted (const std::string& fileName)
{
    return utf8 ("„") + fromFile (fileName) + utf8 ("“");
}

// The quiet hint of standard tuning and what it says in full.
const char* const standardLine = "Gleichstufig · .scl/.kbm hierher ziehen";
const char* const standardFiles = "Gleichstufige Stimmung, A4 = 440 Hz. Eine Skala (.scl) oder eine Tastenbelegung "
                                  "(.kbm) aufs Fenster ziehen, um umzustimmen";

void styleLine (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centredRight);
    label.setBorderSize ({ 1, 0, 1, 0 });
    // Too long a line ends in an ellipsis rather than squeezed letters; the tooltip has it all.
    label.setMinimumHorizontalScale (1.0f);
}
} // namespace

TuningIndicator::TuningIndicator()
{
    // Between its lines it lets clicks through to the window, as the pig pen under it does.
    setInterceptsMouseClicks (false, true);

    styleLine (tuningLabel);
    addAndMakeVisible (tuningLabel);

    returnButton.setButtonText (utf8 ("×"));
    returnButton.setTitle (utf8 ("Zurück zur gleichstufigen Stimmung"));
    returnButton.setTooltip (returnButton.getTitle());
    returnButton.setDescription (utf8 ("Jede Taste klingt wieder in gleichstufiger Stimmung, A4 = 440 Hz"));
    returnButton.onClick = [this]
    {
        // An empty std::function throws when called. The click changes nothing here: the line
        // stays until showTuning is called with the new tuning.
        if (onReturnToStandard)
            onReturnToStandard();
    };
    // Added without being made visible; showTuning decides whether it shows.
    addChildComponent (returnButton);

    styleLine (problemLabel);
    problemLabel.setColour (juce::Label::textColourId, Palette::sun);
    addChildComponent (problemLabel);

    showTuning (Tuning {});
}

TuningIndicator::~TuningIndicator() = default;

juce::String TuningIndicator::lineFor (const Tuning& tuning)
{
    if (tuning.standard)
        return utf8 (standardLine);

    // A tuning may have only a keyboard map: with no scale text the scale part stays
    // "Gleichstufig", and the map's name follows it.
    auto scale = utf8 ("Gleichstufig");
    if (! tuning.scaleText.empty())
    {
        // The scale's own description comes first, then its file name, then a plain word. With a
        // blank description, the name "just.scl" and an unnamed map, the line reads "Stimmung:
        // just.scl · Tastenbelegung".
        scale = fromFile (tuning.scale.description);
        if (scale.isEmpty())
            scale = tuning.scaleName.empty() ? utf8 ("Skala") : fromFile (tuning.scaleName);
    }
    if (tuning.map)
        scale << utf8 (" · ") << (tuning.mapName.empty() ? utf8 ("Tastenbelegung") : fromFile (tuning.mapName));
    return "Stimmung: " + scale;
}

juce::String TuningIndicator::filesOf (const Tuning& tuning)
{
    if (tuning.standard)
        return utf8 (standardFiles);

    juce::String text;
    if (tuning.scaleText.empty())
        text = utf8 ("Zwölf gleichstufige Halbtöne");
    else
    {
        text = "Skala";
        if (! tuning.scaleName.empty())
            text << " " << quoted (tuning.scaleName);
        if (const auto description = fromFile (tuning.scale.description); description.isNotEmpty())
            text << " (" << description << ")";
    }

    if (! tuning.map)
        text << ", eine Stufe je Taste ab C4";
    else
    {
        text << ", Tastenbelegung";
        if (! tuning.mapName.empty())
            text << " " << quoted (tuning.mapName);
    }
    return text;
}

void TuningIndicator::showTuning (const Tuning& tuning)
{
    standard = tuning.standard;
    line = lineFor (tuning);
    files = filesOf (tuning);
    returnButton.setVisible (! standard);
    hideProblem();
    showLine();
    // Called by hand, as the component's own size has not changed: the button may have come or
    // gone, and the line gives up or regains its space.
    resized();
}

void TuningIndicator::showProblem (const juce::String& message)
{
    showNotice ("Nicht geladen: " + message);
}

void TuningIndicator::showNotice (const juce::String& text)
{
    problemLabel.setText (text, juce::dontSendNotification);
    problemLabel.setTooltip (problemLabel.getText());
    problemLabel.setVisible (true);
    // Starting a running timer begins its count again, so a second message gets its full 10
    // seconds too.
    startTimer (problemMilliseconds);

    // Seen at a glance, but a screen reader's user would not know the drop failed without being told.
    juce::AccessibilityHandler::postAnnouncement (problemLabel.getText(),
                                                  juce::AccessibilityHandler::AnnouncementPriority::high);
}

void TuningIndicator::showDragHint (bool isDragging)
{
    dragging = isDragging;
    // Only the start of a drag clears a message; its end leaves alone one shown in the meantime.
    if (dragging)
        hideProblem();
    showLine();
}

void TuningIndicator::showLine()
{
    // Dragging wins over both other states; standard tuning is dimmed so that it draws less
    // attention than a loaded one.
    const auto colour = dragging ? Palette::sky : standard ? Palette::slate.withAlpha (0.6f) : Palette::ice;
    tuningLabel.setColour (juce::Label::textColourId, colour);
    tuningLabel.setText (dragging ? utf8 ("Loslassen lädt die Stimmung") : line, juce::dontSendNotification);
    tuningLabel.setTooltip (files);
    tuningLabel.setDescription (files);
}

void TuningIndicator::hideProblem()
{
    // Stopped here, the timer fires once for each message, and one hidden early leaves no late
    // callback to cut the next one short.
    stopTimer();
    problemLabel.setVisible (false);
}

void TuningIndicator::timerCallback()
{
    hideProblem();
}

void TuningIndicator::resized()
{
    auto row = getLocalBounds().removeFromTop (lineHeight);
    if (returnButton.isVisible())
    {
        returnButton.setBounds (row.removeFromRight (lineHeight));
        row.removeFromRight (4);
    }
    tuningLabel.setBounds (row);
    // Starts 2 pixels under the first line, at 20, and is 18 high: the component must be 38 high
    // to show both lines whole.
    problemLabel.setBounds (getLocalBounds().withTrimmedTop (lineHeight + 2).withHeight (lineHeight));
}
} // namespace borstenspiel
