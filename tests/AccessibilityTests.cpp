// The window as a screen reader and the keyboard meet it, through the framework's accessibility interface:
// every control's role, title, description and value text, made from the parameters' own descriptions, and
// keyboard focus moving through the controls in reading order.

#include "editor/BorstenspielEditor.h"
#include "engine/BorstenspielProcessor.h"
#include "support/EditorInspector.h"
#include "support/Gui.h"
#include "support/OnADisplay.h"
#include "support/PigStallInspector.h"
#include "support/Scales.h"
#include "support/ShownKnobs.h"

#include <X11/Xlib.h>

using namespace borstenspiel;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// What a screen reader is told about a component.
struct Spoken
{
    juce::AccessibilityRole role;
    juce::String title, description, value;
};

Spoken spokenOf (juce::Component& component)
{
    auto* handler = component.getAccessibilityHandler();
    if (handler == nullptr)
        return { juce::AccessibilityRole::ignored, "(not accessible)", {}, {} };
    auto* value = handler->getValueInterface();
    return { handler->getRole(), handler->getTitle(), handler->getDescription(),
             value != nullptr ? value->getCurrentValueAsString() : "(no value)" };
}

class AccessibleWindow : public ::testing::Test
{
protected:
    AccessibleWindow() { window->addToDesktop (0); }
    ~AccessibleWindow() override { window->removeFromDesktop(); }

    OnADisplay display;
    juce::ScopedJuceInitialiser_GUI framework;
    BorstenspielProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window { processor.createEditorIfNeeded() };
    EditorInspector ui { dynamic_cast<BorstenspielEditor&> (*window) };

    void set (const char* id, float value)
    {
        auto& parameter = *processor.parameters.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        deliverPendingMessages();
    }
};
} // namespace

TEST_F (AccessibleWindow, EveryKnobIsASliderNamedDescribedAndReadAsTheHostReadsIt)
{
    set ("release", 1.3f);
    set ("age", -0.7f);
    set ("vary", 0.375f);
    for (int j = 0; j < 10; ++j)
    {
        SCOPED_TRACE (shownKnobs[j].id);
        const auto spoken = spokenOf (ui.knob (j));
        EXPECT_EQ (spoken.role, juce::AccessibilityRole::slider);
        EXPECT_EQ (spoken.title, utf8 (shownKnobs[j].name));
        EXPECT_EQ (spoken.description, utf8 (shownKnobs[j].description));
        EXPECT_EQ (spoken.value, processor.parameters.getParameter (shownKnobs[j].id)->getCurrentValueAsText());
        // The label above is only seen: the knob carries the name.
        EXPECT_EQ (ui.knobLabel (j).getAccessibilityHandler(), nullptr);
    }
    EXPECT_EQ (spokenOf (ui.knob (6)).value, "1.30 s");
    EXPECT_EQ (spokenOf (ui.knob (1)).value, "Ferkel");
    EXPECT_EQ (spokenOf (ui.knob (9)).value, "38 %");
}

TEST_F (AccessibleWindow, EveryButtonRowIsRadioButtonsUnderItsHeadingWithTheChosenOneChecked)
{
    set ("call", 2.0f);
    set ("style", 1.0f);
    const struct
    {
        juce::Label& heading;
        const char* headingDescription;
        std::vector<juce::TextButton*> buttons;
        std::vector<const char*> descriptions;
        int chosen;
    } rows[] = {
        { ui.sourceHeading(),
          "Woraus die Schweine klingen",
          { &ui.sourceButton (0), &ui.sourceButton (1) },
          { "Klang: Synthetische Schweine: exakt gestimmt",
            "Klang: Echte Aufnahmen vom Grunzen bis zum Quieken, Stimmung über die Tonschärfe" },
          0 },
        { ui.callHeading(),
          "Welchen Ruf jede Taste macht",
          { &ui.callButton (0), &ui.callButton (1), &ui.callButton (2), &ui.callButton (3) },
          { "Ruf: Tief grunzen, mittig oinken, hoch quieken", "Ruf: Alle Tasten grunzen",
            "Ruf: Alle Tasten machen Oink", "Ruf: Alle Tasten quieken" },
          2 },
        { ui.styleHeading(),
          "Wie genau die Schweine den Tasten folgen",
          { &ui.styleButton (0), &ui.styleButton (1) },
          { "Spielweise: Jeder Ruf genau auf der Note und so lang wie die Taste",
            "Spielweise: Echte, ganze Rufe, jeder anders" },
          1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.heading.getText());
        const auto heading = spokenOf (row.heading);
        EXPECT_EQ (heading.role, juce::AccessibilityRole::label);
        EXPECT_EQ (heading.description, utf8 (row.headingDescription));

        for (size_t i = 0; i < row.buttons.size(); ++i)
        {
            auto& button = *row.buttons[i];
            const auto spoken = spokenOf (button);
            EXPECT_EQ (spoken.role, juce::AccessibilityRole::radioButton);
            EXPECT_EQ (spoken.title, button.getButtonText());
            EXPECT_EQ (spoken.description, utf8 (row.descriptions[i]));
            const bool chosen = (int) i == row.chosen;
            EXPECT_EQ (spoken.value, chosen ? "On" : "Off") << i;
            EXPECT_EQ (button.getAccessibilityHandler()->getCurrentState().isChecked(), chosen) << i;
        }
    }
}

TEST_F (AccessibleWindow, AScreenReadersToggleOfAButtonChoosesItsItemAndLeavesOneButtonChecked)
{
    auto& oink = ui.callButton (2);
    auto* toggle = oink.getAccessibilityHandler();
    ASSERT_NE (toggle, nullptr);
    ASSERT_TRUE (toggle->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (processor.parameters.getParameter ("call")->getCurrentValueAsText(), "Oink");
    // Toggling the checked button again must not leave the row with nothing checked.
    toggle->getActions().invoke (juce::AccessibilityActionType::toggle);
    EXPECT_TRUE (oink.getToggleState());
    EXPECT_EQ (processor.parameters.getParameter ("call")->getCurrentValueAsText(), "Oink");
    for (int i : { 0, 1, 3 })
        EXPECT_FALSE (ui.callButton (i).getToggleState()) << i;
}

TEST_F (AccessibleWindow, TheLinkTheKeyboardAndThePigPenSayWhatTheyAreAndWhatIsHappening)
{
    const auto link = spokenOf (ui.websiteLink());
    EXPECT_EQ (link.role, juce::AccessibilityRole::hyperlink);
    EXPECT_EQ (link.title, "Velmor Soft Website");
    EXPECT_EQ (link.description, juce::String (BORSTENSPIEL_WEBSITE).fromFirstOccurrenceOf ("://", false, false));

    auto keyboard = spokenOf (ui.keyboard());
    EXPECT_EQ (keyboard.role, juce::AccessibilityRole::group);
    EXPECT_EQ (keyboard.title, "Tastatur");
    EXPECT_EQ (keyboard.description,
               utf8 ("Spielt die Schweine von C1 bis C7; auch mit der Computertastatur. Druck auf eine gehaltene "
                     "Taste (Aftertouch, MPE) macht ihren Ruf lauter und rauer, Regler 74 (Klangfarbe) rückt ihn "
                     "von der Kehle zur Schnauze"));
    EXPECT_EQ (ui.keyboard().getTooltip(), keyboard.description);
    EXPECT_EQ (keyboard.value, utf8 ("Keine Taste gedrückt"));

    PigStallInspector pen { ui.pigStall() };
    auto image = spokenOf (ui.pigStall());
    EXPECT_EQ (image.role, juce::AccessibilityRole::image);
    EXPECT_EQ (image.title, "Schweinestall");
    EXPECT_EQ (image.description,
               utf8 ("Ein Schwein je Oktave von C1 bis B7; es ruft, solange eine Taste seiner Oktave gehalten wird"));
    EXPECT_EQ (image.value, "Alle Schweine schweigen");

    // Two keys held, one on screen and one from another MIDI channel: both are named, and the pigs that call.
    set ("call", 0.0f);
    processor.keyboardState.noteOn (1, 30, 1.0f);
    processor.keyboardState.noteOn (5, 84, 1.0f);
    pen.tick();
    EXPECT_EQ (spokenOf (ui.keyboard()).value, "F#1, C6");
    EXPECT_EQ (spokenOf (ui.pigStall()).value,
               utf8 ("Es rufen Eber: Grunz! F#1 · 46.2 Hz, Ferkel: Quiiiek! C6 · 1047 Hz"));

    set ("call", 2.0f);
    pen.tick();
    EXPECT_EQ (spokenOf (ui.pigStall()).value, utf8 ("Es rufen Eber: Oink! F#1 · 46.2 Hz, Ferkel: Oink! C6 · 1047 Hz"));

    processor.keyboardState.allNotesOff (0);
    pen.tick();
    EXPECT_EQ (spokenOf (ui.pigStall()).value, "Alle Schweine schweigen");
}

TEST_F (AccessibleWindow, TheTuningLineSaysWhatTuningPlaysAndItsButtonReturnsToStandard)
{
    TuningIndicatorInspector tuning { ui.tuningIndicator() };
    auto line = spokenOf (tuning.line());
    EXPECT_EQ (line.role, juce::AccessibilityRole::label);
    EXPECT_EQ (line.title, utf8 ("Gleichstufig · .scl/.kbm hierher ziehen"));
    EXPECT_EQ (line.description, utf8 ("Gleichstufige Stimmung, A4 = 440 Hz. Eine Skala (.scl) oder eine "
                                       "Tastenbelegung (.kbm) aufs Fenster ziehen, um umzustimmen"));

    struct Case
    {
        Tuning tuning;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        { Scales::tuningOf (Scales::just, Scales::justMap), "Stimmung: Five-limit just intonation · test.kbm",
          "Skala „test.scl“ (Five-limit just intonation), Tastenbelegung „test.kbm“" },
        { Scales::tuningOf (Scales::nineteenToneEqual()), "Stimmung: 19-tone equal temperament",
          "Skala „test.scl“ (19-tone equal temperament), eine Stufe je Taste ab C4" },
        { Scales::tuningOf ({}, Scales::justMap), "Stimmung: Gleichstufig · test.kbm",
          "Zwölf gleichstufige Halbtöne, Tastenbelegung „test.kbm“" },
    };
    for (const auto& c : cases)
    {
        processor.setTuning (c.tuning);
        deliverPendingMessages();
        line = spokenOf (tuning.line());
        EXPECT_EQ (line.title, utf8 (c.title));
        EXPECT_EQ (line.description, utf8 (c.description));
        EXPECT_EQ (tuning.line().getTooltip(), utf8 (c.description));
    }

    const auto button = spokenOf (tuning.returnButton());
    EXPECT_EQ (button.role, juce::AccessibilityRole::button);
    EXPECT_EQ (button.title, utf8 ("Zurück zur gleichstufigen Stimmung"));
    EXPECT_EQ (button.description, utf8 ("Jede Taste klingt wieder in gleichstufiger Stimmung, A4 = 440 Hz"));
    EXPECT_EQ (tuning.returnButton().getTooltip(), button.title);

    ASSERT_TRUE (
        tuning.returnButton().getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    deliverPendingMessages();
    EXPECT_TRUE (processor.tuning().standard);
}

TEST_F (AccessibleWindow, KeyboardFocusMovesThroughTheControlsInReadingOrder)
{
    const auto order = [this]
    {
        juce::StringArray titles;
        juce::KeyboardFocusTraverser traverser;
        for (auto* component : traverser.getAllComponents (&ui.content()))
            titles.add (component->getAccessibilityHandler()->getTitle());
        return titles.joinIntoString (" | ");
    };

    // The tuning knob is out of the way while it has nothing to do.
    EXPECT_EQ (order(),
               utf8 ("Velmor Soft Website | Preset | Voriger Klang | Nächster Klang | Speichern | Synthese | Echte "
                     "Schweine | Nach Alter | Grunzen | Oink | Quieken | Gestimmt | Natürlich | "
                     "Stachel | Alter | Rauheit | Schnauze | Atem | Ausklang | Stall | Lautstärke | Streuung | "
                     "Tastatur"));
    set ("source", 1.0f);
    EXPECT_EQ (order(),
               utf8 ("Velmor Soft Website | Preset | Voriger Klang | Nächster Klang | Speichern | Synthese | Echte "
                     "Schweine | Nach Alter | Grunzen | Oink | Quieken | Gestimmt | Natürlich | "
                     "Stachel | Alter | Rauheit | Schnauze | Atem | Tonschärfe | Ausklang | Stall | Lautstärke | "
                     "Streuung | Tastatur"));

    // Tab goes the same way, one control at a time.
    juce::KeyboardFocusTraverser traverser;
    auto* first = traverser.getDefaultComponent (&ui.content());
    ASSERT_EQ (first, &ui.websiteLink());
    PresetBarInspector presets { ui.presetBar() };
    EXPECT_EQ (traverser.getNextComponent (first), &presets.nameButton());
    EXPECT_EQ (traverser.getNextComponent (&presets.saveButton()), &ui.sourceButton (0));
    EXPECT_EQ (traverser.getNextComponent (&ui.callButton (3)), &ui.styleButton (0));
    EXPECT_EQ (traverser.getNextComponent (&ui.styleButton (1)), &ui.knob (0));
    EXPECT_EQ (traverser.getNextComponent (&ui.knob (8)), &ui.knob (9));
    EXPECT_EQ (traverser.getNextComponent (&ui.knob (9)), &ui.keyboard());
    EXPECT_EQ (traverser.getPreviousComponent (&ui.knob (0)), &ui.styleButton (1));

    // The return button at the top of the pen comes after the rows while a tuning is active.
    processor.setTuning (Scales::tuningOf (Scales::just, Scales::justMap));
    deliverPendingMessages();
    EXPECT_EQ (order(),
               utf8 ("Velmor Soft Website | Preset | Voriger Klang | Nächster Klang | Speichern | Synthese | Echte "
                     "Schweine | Nach Alter | Grunzen | Oink | Quieken | Gestimmt | Natürlich | "
                     "Zurück zur gleichstufigen Stimmung | Stachel | Alter | Rauheit | Schnauze | Atem | Tonschärfe | "
                     "Ausklang | Stall | Lautstärke | Streuung | Tastatur"));
    EXPECT_EQ (traverser.getNextComponent (&ui.styleButton (1)),
               &TuningIndicatorInspector { ui.tuningIndicator() }.returnButton());
}

// Tooltips appear: the pointer resting on a knob shows its description in a tip beside it, in the window.
TEST_F (AccessibleWindow, ATooltipAppearsWhenThePointerRestsOnAKnob)
{
    auto& tip = ui.tooltipWindow();
    EXPECT_FALSE (tip.isVisible());
    EXPECT_EQ (tip.getParentComponent(), window.get());

    window->setVisible (true);
    window->toFront (true); // tooltips show for the application the user works in
    for (int i = 0; i < 10; ++i)
    {
        deliverPendingMessages();
        juce::Thread::sleep (20);
    }
    auto& knob = ui.knob (1);
    const auto centre = knob.localPointToGlobal (knob.getLocalBounds().getCentre());
    // Moved by another client of the display, as a real mouse moves it: the window hears of it as of any motion.
    {
        auto* mouse = XOpenDisplay (nullptr);
        ASSERT_NE (mouse, nullptr);
        XWarpPointer (mouse, None, DefaultRootWindow (mouse), 0, 0, 0, 0, centre.x, centre.y);
        XFlush (mouse);
        XCloseDisplay (mouse);
    }
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! tip.isVisible() && juce::Time::getMillisecondCounter() < deadline)
    {
        deliverPendingMessages();
        juce::Thread::sleep (20);
    }
    ASSERT_TRUE (tip.isVisible());
    EXPECT_EQ (tip.getTipFor (knob), knob.getTooltip());
    // The tip is the size the look and feel gives that text, near the pointer.
    const auto expected = tip.getLookAndFeel().getTooltipBounds (knob.getTooltip(), {}, window->getLocalBounds());
    EXPECT_EQ (tip.getWidth(), expected.getWidth());
    EXPECT_EQ (tip.getHeight(), expected.getHeight());
    const auto tipOnScreen = tip.getScreenBounds();
    EXPECT_LT (tipOnScreen.getCentre().getDistanceFrom (centre), 200) << tipOnScreen.toString();
}
