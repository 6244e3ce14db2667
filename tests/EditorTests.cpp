// The editor window as real UI code, headless: layout and scaling, texts, parameter wiring in both
// directions, tuning files dropped on it, the header as painted, and opening and closing while audio renders.

#include "editor/BorstenspielEditor.h"
#include "editor/RecordingCredits.h"
#include "engine/BorstenspielProcessor.h"
#include "support/AllocationCounter.h"
#include "support/EditorInspector.h"
#include "support/Gui.h"
#include "support/PigStallInspector.h"
#include "support/Program.h"
#include "support/Scales.h"
#include "support/ShownKnobs.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <typeinfo>

using namespace borstenspiel;

namespace
{
// The literals below hold umlauts and middle dots as UTF-8 bytes. JUCE's plain const char*
// constructor expects ASCII, so such texts must come through here or comparisons with the editor's
// texts would fail.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// An id the processor does not have gives a null pointer, which is dereferenced here, so pass only
// ids that exist.
juce::RangedAudioParameter& parameter (BorstenspielProcessor& processor, const char* id)
{
    return *processor.parameters.getParameter (id);
}

// Takes the value in the parameter's own units and sends it on as 0 to 1: choice 2 of "call",
// which runs from 0 to 3, goes out as 2/3. Listeners are called on the calling thread. Tests that
// call this on the message thread check the window at once; those that call it from another thread
// deliver pending messages first.
void setFromHost (BorstenspielProcessor& processor, const char* id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// The member order carries the set-up: the processor makes the window, the cast needs the window,
// and the inspector needs the editor. Destruction runs backwards, so the window goes before its
// processor, as JUCE demands. Once a test resets the window, editor and ui refer to a destroyed
// object; tests that reopen it build a new inspector.
class EditorTest : public GuiTest
{
protected:
    BorstenspielProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window { processor.createEditorIfNeeded() };
    // A cast to a reference throws on a mismatch, so an editor of another type stops the test in
    // its set-up instead of handing out a null pointer.
    BorstenspielEditor& editor = dynamic_cast<BorstenspielEditor&> (*window);
    EditorInspector ui { editor };

    int litCallButton() const
    {
        // The return type is spelt out so that the lambda yields a reference. Deduced, it would be
        // a plain juce::Button by value, and buttons cannot be copied.
        return litButton ([this] (int i) -> juce::Button& { return ui.callButton (i); }, 4);
    }
    int litSourceButton() const
    {
        return litButton ([this] (int k) -> juce::Button& { return ui.sourceButton (k); }, 2);
    }

    // The index of the one lit button of a row, -1 if none or more than one is lit.
    template<typename ButtonAt>
    static int litButton (ButtonAt buttonAt, int count)
    {
        // The first lit button stores its index, a second one turns it into -2, and from there it
        // stays at -2. With buttons 1 and 3 lit, the value goes -1, 1, -2 and the result is -1.
        // Falling back to -1 at the second would let a third lit button pass as the one.
        int lit = -1;
        for (int i = 0; i < count; ++i)
            if (buttonAt (i).getToggleState())
                lit = lit == -1 ? i : -2;
        return lit < 0 ? -1 : lit;
    }

    // The tune knob and the credits line follow the source choice.
    void expectRecordedLook (bool recorded) const
    {
        // Holds with the style row on its first button. The second style shows the credits and
        // enables the tune knob with either source, so a call with false would fail there.
        EXPECT_EQ (litSourceButton(), recorded ? 1 : 0);
        EXPECT_EQ (ui.creditsLabel().isVisible(), recorded);
        EXPECT_EQ (ui.knob (5).isEnabled(), recorded);
        // Components keep their alpha in eight bits. 0.4 is exactly 102 of 255, so it comes back
        // unrounded and can be compared this closely.
        EXPECT_FLOAT_EQ (ui.knob (5).getAlpha(), recorded ? 1.0f : 0.4f);
        EXPECT_FLOAT_EQ (ui.knobLabel (5).getAlpha(), recorded ? 1.0f : 0.4f);
        // Three knobs from across the row stand for those that the source choice must leave alone.
        for (int j : { 0, 4, 8 })
            EXPECT_TRUE (ui.knob (j).isEnabled() && ui.knob (j).getAlpha() == 1.0f) << j;
    }
};

// What a host hears of the parameters: values and the begin and end of each gesture.
struct HostLog : juce::AudioProcessorListener
{
    // Registers itself here and unregisters in the destructor, so a log must be destroyed before
    // its processor. As a local of a test it is, since the processor belongs to the fixture. The
    // callbacks run on whichever thread sets the parameter and events has no lock: a test that
    // sets one from another thread has to join it before it reads the log.
    explicit HostLog (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostLog() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        // The index is the position in the processor's parameter list. The cast result is used
        // unchecked, so it relies on each logged parameter carrying an id.
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // The value arrives normalised and is written with three decimals, so choice 2 of 0 to 3
        // is logged as "call = 0.667".
        events.add (idOf (index) + " = " + juce::String (value, 3));
    }
    // The listener interface demands this override. Changes other than parameter values and
    // gestures stay out of the log, so the exact event lists in the tests are not disturbed by
    // them.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + idOf (index));
    }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

TEST_F (EditorTest, ControlsLieWhereTheDesignSpacePutsThem)
{
    // At its opening size the window matches the 980 by 680 design space, so the transform is the
    // identity and the bounds below are also window pixels.
    EXPECT_EQ (editor.getWidth(), 980);
    EXPECT_EQ (editor.getHeight(), 680);
    EXPECT_EQ (ui.content().getBounds(), juce::Rectangle<int> (0, 0, 980, 680));
    EXPECT_TRUE (ui.content().getTransform().isIdentity());

    struct Place
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };
    // Bounds are x, y, width, height within the content. The three button rows end on one right
    // edge: 770 + 192 = 962 for two buttons and 866 + 96 = 962 for four, which the credits share
    // with 362 + 600. Moving one row means moving the others to keep that edge.
    std::vector<Place> places {
        { ui.websiteLink(), { 18, 8, 330, 92 } },     { ui.sourceHeading(), { 512, 8, 60, 24 } },
        { ui.sourceButton (0), { 578, 8, 192, 24 } }, { ui.sourceButton (1), { 770, 8, 192, 24 } },
        { ui.callHeading(), { 512, 36, 60, 24 } },    { ui.callButton (0), { 578, 36, 96, 24 } },
        { ui.callButton (3), { 866, 36, 96, 24 } },   { ui.styleHeading(), { 512, 64, 60, 24 } },
        { ui.styleButton (0), { 578, 64, 192, 24 } }, { ui.styleButton (1), { 770, 64, 192, 24 } },
        { ui.creditsLabel(), { 362, 90, 600, 18 } },  { ui.pigStall(), { 16, 110, 948, 226 } },
        { ui.keyboard(), { 16, 480, 948, 186 } },     { ui.tuningIndicator(), { 416, 117, 538, 38 } },
        { ui.presetBar(), { 364, 8, 140, 52 } },
    };
    // Ten knobs share the pen's width, 94 apart.
    for (int j = 0; j < 10; ++j)
    {
        places.push_back ({ ui.knobLabel (j), { 20 + 94 * j, 344, 94, 18 } });
        places.push_back ({ ui.knob (j), { 24 + 94 * j, 362, 85, 106 } });
    }

    for (const auto& place : places)
    {
        // Bounds are relative to the parent, so they mean the design position only if the parent
        // is the content itself; hence the check after this one.
        EXPECT_EQ (place.component.getBounds(), place.bounds) << place.component.getName();
        EXPECT_EQ (place.component.getParentComponent(), &ui.content());
    }
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ (ui.callButton (i).getBounds(), juce::Rectangle<int> (578 + 96 * i, 36, 96, 24));

    // The white keys from C1 to C7 exactly fill the keyboard.
    EXPECT_NEAR (ui.keyboard().getKeyWidth(), 948.0f / 43.0f, 1e-4f);
    // With middle C, key 60, named C4, keys 24 and 96 are C1 and C7. That is six octaves of 7
    // white keys and the closing C, 43 in all, each 948 / 43 or about 22.05 wide. Changing the
    // range without the key width would leave a gap or start the keyboard scrolling.
    EXPECT_EQ (ui.keyboard().getRangeStart(), 24);
    EXPECT_EQ (ui.keyboard().getRangeEnd(), 96);
    EXPECT_NEAR (ui.keyboard().getTotalKeyboardWidth(), 948.0f, 0.01f);
    EXPECT_EQ (ui.keyboard().getOctaveForMiddleC(), 4);

    // Clicks over the header open the website; the pig pen lets them through to the background.
    EXPECT_EQ (ui.content().getComponentAt (20, 10), &ui.websiteLink());
    // The link covers x 18 to 347 and y 8 to 99, so the two points probe opposite corners just
    // inside it. The point (400, 200) lies on the pen and below the tuning line, so a pen that
    // took clicks would be returned instead of the content.
    EXPECT_EQ (ui.content().getComponentAt (346, 98), &ui.websiteLink());
    EXPECT_EQ (ui.content().getComponentAt (400, 200), &ui.content());
}

// Whatever the window holds: inside it, no two controls on top of each other, and every heading's, name's and
// button's text within its control. Only the tuning line lies on the pen, along its top, as it is meant to.
TEST_F (EditorTest, EveryControlLiesInsideTheWindowAndNoneOverlapsAnother)
{
    const auto design = ui.content().getLocalBounds();
    // The number of children is asserted before they are compared, 37 in all. A control added to
    // the content fails here first, a reminder to give it a place in the layout test too.
    const auto& controls = ui.content().getChildren();
    // The link, the preset bar, the credits, the pen, the tuning line, the keyboard; three headings and their
    // eight buttons; ten knobs and their names.
    ASSERT_EQ (controls.size(), 6 + 3 + 8 + 2 * 10);
    // Names a control for the failure messages: by its text, else by its accessibility title, else
    // by its type name, whose form depends on the compiler.
    const auto named = [] (const juce::Component& c)
    {
        if (const auto* label = dynamic_cast<const juce::Label*> (&c))
            return "label " + label->getText();
        if (const auto* button = dynamic_cast<const juce::Button*> (&c))
            return "button " + button->getButtonText();
        return c.getTitle().isNotEmpty() ? c.getTitle() : juce::String (typeid (c).name());
    };

    for (const auto* control : controls)
    {
        // An empty rectangle counts as inside the window and intersects nothing, so a control that
        // was never given bounds would pass both other checks. This one catches it.
        EXPECT_FALSE (control->getBounds().isEmpty()) << named (*control);
        EXPECT_TRUE (design.contains (control->getBounds()))
            << named (*control) << " at " << control->getBounds().toString();
    }
    // Starting b at a + 1 visits each pair once, 37 * 36 / 2 = 666 of them. Rectangles that merely
    // share an edge do not intersect, so the joined buttons, such as one ending at x 770 where the
    // next begins, pass.
    for (int a = 0; a < controls.size(); ++a)
        for (int b = a + 1; b < controls.size(); ++b)
        {
            const auto* first = controls[a];
            const auto* second = controls[b];
            // Which of the two comes first depends on the order in which they were added to the
            // content, so both orders are accepted.
            const bool lineOnThePen = (first == &ui.tuningIndicator() && second == &ui.pigStall()) ||
                                      (first == &ui.pigStall() && second == &ui.tuningIndicator());
            if (lineOnThePen)
                EXPECT_TRUE (ui.pigStall().getBounds().contains (ui.tuningIndicator().getBounds()));
            else
                EXPECT_FALSE (first->getBounds().intersects (second->getBounds()))
                    << named (*first) << " at " << first->getBounds().toString() << " and " << named (*second) << " at "
                    << second->getBounds().toString();
        }

    // Texts as the look and feel draws them fit their controls, none squeezed.
    std::vector<juce::Label*> labels { &ui.sourceHeading(), &ui.callHeading(), &ui.styleHeading() };
    for (int j = 0; j < 10; ++j)
        labels.push_back (&ui.knobLabel (j));
    // Label text that is too long is squeezed or cut when drawn and would still show something, so
    // the text is measured instead, against the room left inside the label's border.
    for (auto* label : labels)
    {
        const auto room = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        const auto font = editor.getLookAndFeel().getLabelFont (*label);
        EXPECT_LE (font.getStringWidthFloat (label->getText()), (float) room.getWidth()) << label->getText();
        EXPECT_LE (font.getHeight(), (float) room.getHeight()) << label->getText();
    }
    std::vector<juce::TextButton*> buttons;
    for (int k = 0; k < 2; ++k)
        buttons.insert (buttons.end(), { &ui.sourceButton (k), &ui.styleButton (k) });
    for (int i = 0; i < 4; ++i)
        buttons.push_back (&ui.callButton (i));
    for (auto* button : buttons)
    {
        // The font is the look and feel's own choice for this button height. The text has to leave
        // 8 pixels free across the width, so a call button 96 wide has room for 88 and a source or
        // style button 192 wide for 184.
        const auto font = editor.getLookAndFeel().getTextButtonFont (*button, button->getHeight());
        EXPECT_LE (font.getStringWidthFloat (button->getButtonText()), (float) button->getWidth() - 8.0f)
            << button->getButtonText();
        EXPECT_LE (font.getHeight(), (float) button->getHeight()) << button->getButtonText();
    }
}

TEST_F (EditorTest, TheWindowScalesAsAWholeWithinItsLimitsAndAspectRatio)
{
    ASSERT_TRUE (editor.isResizable());
    // The corner resizer is a child of the editor, not of the content. It is therefore not among
    // the 37 controls counted above and does not scale with them.
    bool hasCornerResizer = false;
    for (auto* child : editor.getChildren())
        hasCornerResizer = hasCornerResizer || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_TRUE (hasCornerResizer);

    // The scale is the width over 980: 735 gives 0.75 and 1960 gives 2, the two limits. The sizes
    // go down, up and finally back to 980, so a transform that built on the previous one instead
    // of starting afresh would show.
    for (auto [width, scale] : { std::pair { 735, 0.75f }, { 1960, 2.0f }, { 1470, 1.5f }, { 980, 1.0f } })
    {
        editor.setSize (width, juce::roundToInt ((float) width * 680.0f / 980.0f));
        const auto transform = ui.content().getTransform();
        EXPECT_FLOAT_EQ (transform.mat00, scale) << width;
        EXPECT_FLOAT_EQ (transform.mat11, scale) << width;
        // Off-diagonal and offset terms must be exactly zero: the content is neither sheared nor
        // shifted, so it fills the window from its top left corner.
        EXPECT_EQ (transform.mat01, 0.0f);
        EXPECT_EQ (transform.mat02, 0.0f);
        // The controls keep their design-space bounds; only the transform changes.
        EXPECT_EQ (ui.knob (4).getBounds(), juce::Rectangle<int> (400, 362, 85, 106));
        EXPECT_EQ (ui.content().getBounds(), juce::Rectangle<int> (0, 0, 980, 680));
    }

    // What the corner resizer may give the window when dragged anywhere: within the limits, on the ratio.
    struct Drag
    {
        int width, height, expectedWidth, expectedHeight; // 0: any size that keeps limits and ratio
    };
    // The second size pair of a row is what must come out. 300 by 200 is raised to the lower limit
    // and 5000 by 4000 lowered to the upper one. 1470 by 600 is too flat for the ratio, so the
    // height follows the width: 1470 * 680 / 980 = 1020. Where 0 stands, several answers would do
    // and only limits and ratio are checked.
    const Drag drags[] = {
        { 735, 510, 735, 510 },    { 1960, 1360, 1960, 1360 }, { 300, 200, 735, 510 }, { 5000, 4000, 1960, 1360 },
        { 1470, 600, 1470, 1020 }, { 700, 1300, 0, 0 },        { 1000, 1000, 0, 0 },   { 2500, 900, 0, 0 },
    };
    auto& constrainer = *editor.getConstrainer();
    for (const auto& drag : drags)
    {
        // When both edges move, the constrainer compares the wanted shape with the present one to
        // decide which side follows the other. Going back to 980 by 680 keeps each drag
        // independent of the one before. The four flags are top, left, bottom and right, so this
        // is a drag of the lower right corner.
        editor.setSize (980, 680);
        constrainer.setBoundsForComponent (&editor, { 0, 0, drag.width, drag.height }, false, false, true, true);
        const auto width = editor.getWidth();
        const auto height = editor.getHeight();
        if (drag.expectedWidth > 0)
        {
            EXPECT_NEAR (width, drag.expectedWidth, 1) << drag.width << " x " << drag.height;
            EXPECT_NEAR (height, drag.expectedHeight, 1) << drag.width << " x " << drag.height;
        }
        EXPECT_TRUE (width >= 735 && width <= 1960 && height >= 510 && height <= 1360) << width << " x " << height;
        // Whole pixels cannot hold the ratio exactly. The margin leaves room for one pixel at the
        // smallest size: 735 / 511 is 1.4384 against 1.4412, a difference of 0.0028.
        EXPECT_NEAR ((double) width / height, 980.0 / 680.0, 0.003) << width << " x " << height;
        EXPECT_FLOAT_EQ (ui.content().getTransform().mat00, (float) width / 980.0f);
    }
}

TEST_F (EditorTest, TextsAndTooltipsAreTheInstrumentsOwn)
{
    EXPECT_EQ (ui.sourceHeading().getText(), "KLANG");
    EXPECT_EQ (ui.callHeading().getText(), "RUF");
    EXPECT_EQ (ui.styleHeading().getText(), "SPIELWEISE");
    // This is the label's text, which is set even while the label is hidden, as it is with the
    // default source and style.
    EXPECT_EQ (ui.creditsLabel().getText(), recordingCredits());
    EXPECT_EQ (ui.creditsLabel().findColour (juce::Label::textColourId).getARGB(), 0xffa9bbd6u);
    EXPECT_EQ (ui.callHeading().findColour (juce::Label::textColourId).getARGB(), 0xff8fd0ffu);

    const char* callTexts[][2] = {
        { "Nach Alter", "Tief grunzen, mittig oinken, hoch quieken" },
        { "Grunzen", "Alle Tasten grunzen" },
        { "Oink", "Alle Tasten machen Oink" },
        { "Quieken", "Alle Tasten quieken" },
    };
    // Sums of JUCE's connected-edge flags, 1 for the left side and 2 for the right. The first
    // button joins only to its right, the middle two on both sides (1 + 2 = 3) and the last only
    // to its left.
    const int callEdges[] = { 2, 3, 3, 1 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ui.callButton (i).getButtonText(), utf8 (callTexts[i][0]));
        EXPECT_EQ (ui.callButton (i).getTooltip(), utf8 (callTexts[i][1]));
        EXPECT_EQ (ui.callButton (i).getConnectedEdgeFlags(), callEdges[i]);
        // A click must not flip the button by itself, since the parameter decides which one is
        // lit. With toggling on, a click on the lit button would put it out although the parameter
        // had not changed.
        EXPECT_FALSE (ui.callButton (i).getClickingTogglesState());
    }

    // The two rows of two buttons: each button's text and tooltip, joined to its neighbour.
    struct TwoButtonRow
    {
        const ParameterDescription& parameter;
        const char* texts[2][2];
    };
    const TwoButtonRow twoButtonRows[] = {
        { Parameters::source,
          { { "Synthese", "Synthetische Schweine: exakt gestimmt" },
            { "Echte Schweine", "Echte Aufnahmen vom Grunzen bis zum Quieken, Stimmung über die Tonschärfe" } } },
        { Parameters::style,
          { { "Gestimmt", "Jeder Ruf genau auf der Note und so lang wie die Taste" },
            { "Natürlich", "Echte, ganze Rufe, jeder anders" } } },
    };
    for (const auto& row : twoButtonRows)
        for (int k = 0; k < 2; ++k)
        {
            // The parameter serves only to pick the row of buttons, so a third row would need its
            // own case here; as it stands, anything but the source is taken for the style.
            auto& button = row.parameter.id == Parameters::source.id ? ui.sourceButton (k) : ui.styleButton (k);
            EXPECT_EQ (button.getButtonText(), utf8 (row.texts[k][0]));
            EXPECT_EQ (button.getTooltip(), utf8 (row.texts[k][1]));
            EXPECT_EQ (button.getConnectedEdgeFlags(), k == 0 ? 2 : 1);
            EXPECT_FALSE (button.getClickingTogglesState());
        }

    for (int j = 0; j < 10; ++j)
    {
        auto& knob = ui.knob (j);
        // Knob j must match entry j of shownKnobs, so the order of that table is the order on
        // screen.
        EXPECT_EQ (ui.knobLabel (j).getText(), utf8 (shownKnobs[j].name));
        EXPECT_EQ (knob.getTooltip(), utf8 (shownKnobs[j].description));
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_TRUE (knob.isTextBoxEditable());
        // JUCE measures these angles clockwise from the top. 1.25 pi is 225 degrees, at the lower
        // left, and 2.75 pi is one full turn and 135 degrees, at the lower right: a sweep of 270
        // degrees with the gap at the bottom.
        EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
        // The knob shows its parameter's own value text; a double click returns it to its default.
        auto& p = parameter (processor, shownKnobs[j].id);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), p.getCurrentValueAsText()) << shownKnobs[j].id;
        // The parameter keeps its default as 0 to 1 while the knob works in real units, so the
        // default is converted before the two are compared.
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), p.convertFrom0to1 (p.getDefaultValue()), 1e-6);
    }

    const juce::String address (BORSTENSPIEL_WEBSITE);
    EXPECT_EQ (ui.websiteLink().getURL().toString (false), address);
    EXPECT_FALSE (ui.websiteLink().getTooltip().contains ("://"));
    // The tooltip has to be exactly what follows the address's scheme, so changing the address in
    // the build changes the tooltip expected here with it.
    EXPECT_TRUE (address.endsWith ("://" + ui.websiteLink().getTooltip()));
    // The button carries no text of its own, so this title is what names it to screen readers.
    EXPECT_EQ (ui.websiteLink().getTitle(), "Velmor Soft Website");
    EXPECT_EQ (ui.websiteLink().getButtonText(), "");
}

TEST_F (EditorTest, ClickingAChoiceButtonSetsItsParameterInOneGestureAndLightsThatButtonAlone)
{
    HostLog host (processor);
    EXPECT_EQ (litCallButton(), 0);
    EXPECT_EQ (litSourceButton(), 0);

    // triggerClick only posts a message. Without delivering it the log would still be empty and
    // the old button still lit.
    ui.callButton (2).triggerClick();
    deliverPendingMessages();
    // The whole list is compared, so a missing end, a second value or a change to another
    // parameter fails too. Hosts use the begin and end to record a click as one edit.
    EXPECT_EQ (host.events, juce::StringArray ({ "begin call", "call = 0.667", "end call" }));
    EXPECT_EQ (parameter (processor, "call").convertFrom0to1 (parameter (processor, "call").getValue()), 2.0f);
    EXPECT_EQ (litCallButton(), 2);

    // The lit button: nothing reaches the host and nothing changes.
    host.events.clear();
    ui.callButton (2).triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
    EXPECT_EQ (litCallButton(), 2);

    ui.sourceButton (1).triggerClick();
    deliverPendingMessages();
    // The log was cleared before the click on the lit button and stayed empty, so it holds just
    // these three events.
    EXPECT_EQ (host.events, juce::StringArray ({ "begin source", "source = 1.000", "end source" }));
    expectRecordedLook (true);

    host.events.clear();
    ui.sourceButton (1).triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (host.events.isEmpty());

    ui.sourceButton (0).triggerClick();
    deliverPendingMessages();
    expectRecordedLook (false);
}

TEST_F (EditorTest, ThePlayingStyleRowSetsItsParameterAndFollowsTheHost)
{
    // The fixture has such helpers for the call and source rows; this one looks through ui in the
    // same way, so it too is of no use once the window has been reset.
    const auto litStyleButton = [this]
    {
        return litButton ([this] (int k) -> juce::Button& { return ui.styleButton (k); }, 2);
    };
    HostLog host (processor);
    EXPECT_EQ (litStyleButton(), 0);

    ui.styleButton (1).triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (host.events, juce::StringArray ({ "begin style", "style = 1.000", "end style" }));
    EXPECT_EQ (litStyleButton(), 1);
    // Its own row alone: the others stay as they were. The natural style plays its takes with either source, so
    // the tune knob acts and the credits line names where the takes come from.
    EXPECT_EQ (litCallButton(), 0);
    EXPECT_EQ (litSourceButton(), 0);
    // expectRecordedLook (true) does not fit here: it also wants the second source button lit,
    // while this look comes from the style alone.
    EXPECT_TRUE (ui.creditsLabel().isVisible());
    EXPECT_EQ (ui.creditsLabel().getText(), takeCredits());
    EXPECT_TRUE (ui.knob (5).isEnabled());
    EXPECT_FLOAT_EQ (ui.knob (5).getAlpha(), 1.0f);

    setFromHost (processor, "style", 0.0f);
    EXPECT_EQ (litStyleButton(), 0);
    expectRecordedLook (false);
    EXPECT_EQ (ui.creditsLabel().getText(), recordingCredits());
    // Joining before delivering makes sure the change has been passed on by the time the messages
    // run. It also keeps the host log, which this thread writes to, from being touched by two
    // threads at once.
    std::thread automation ([this] { setFromHost (processor, "style", 1.0f); });
    automation.join();
    deliverPendingMessages();
    EXPECT_EQ (litStyleButton(), 1);

    // A window opened on it shows it from the start.
    window.reset();
    window.reset (processor.createEditorIfNeeded());
    EditorInspector reopened { dynamic_cast<BorstenspielEditor&> (*window) };
    EXPECT_TRUE (reopened.styleButton (1).getToggleState() && ! reopened.styleButton (0).getToggleState());
}

TEST_F (EditorTest, HostChangesAndLoadedStatesLightTheRightButtonsAndSetTheTuneKnobsState)
{
    expectRecordedLook (false);

    setFromHost (processor, "call", 2.0f);
    EXPECT_EQ (litCallButton(), 2);
    setFromHost (processor, "source", 1.0f);
    expectRecordedLook (true);

    // Automation from another thread arrives on the message thread.
    std::thread automation (
        [this]
        {
            setFromHost (processor, "call", 3.0f);
            setFromHost (processor, "source", 0.0f);
        });
    automation.join();
    deliverPendingMessages();
    EXPECT_EQ (litCallButton(), 3);
    expectRecordedLook (false);

    // A saved state from another instance.
    BorstenspielProcessor other;
    setFromHost (other, "call", 1.0f);
    setFromHost (other, "source", 1.0f);
    setFromHost (other, "tune", 0.25f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    deliverPendingMessages();
    EXPECT_EQ (litCallButton(), 1);
    expectRecordedLook (true);
    EXPECT_NEAR (ui.knob (5).getValue(), 0.25, 1e-6);

    // A window opened on these values shows them from the start.
    window.reset();
    window.reset (processor.createEditorIfNeeded());
    EditorInspector reopened { dynamic_cast<BorstenspielEditor&> (*window) };
    EXPECT_TRUE (reopened.callButton (1).getToggleState() && ! reopened.callButton (0).getToggleState());
    EXPECT_TRUE (reopened.sourceButton (1).getToggleState() && reopened.creditsLabel().isVisible());
}

TEST_F (EditorTest, KnobsFollowTheirParametersAndMoveThem)
{
    // The ids are written out here and not taken from shownKnobs, so a changed order of the knobs
    // fails. "tune" at index 5 is what the fixture's checks of knob 5 rest on.
    const char* ids[] = { "spike", "age", "rough", "snout", "breath", "tune", "release", "stall", "gain", "vary" };
    // With this source knob 5 is enabled as well, so all ten are tried in the state in which they
    // can be turned.
    setFromHost (processor, "source", 1.0f);

    for (int j = 0; j < 10; ++j)
    {
        auto& p = parameter (processor, ids[j]);
        auto& knob = ui.knob (j);
        EXPECT_NEAR (knob.getMinimum(), p.getNormalisableRange().start, 1e-6) << ids[j];
        EXPECT_NEAR (knob.getMaximum(), p.getNormalisableRange().end, 1e-6) << ids[j];

        // First from parameter to knob, then from knob to parameter. 0.3 and 0.8 are different
        // positions, so the second half cannot pass on the value the first half left behind.
        p.setValueNotifyingHost (0.3f);
        EXPECT_NEAR (knob.getValue(), p.convertFrom0to1 (0.3f), 1e-4) << ids[j];
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), p.getCurrentValueAsText()) << ids[j];

        // setValue notifies the slider's listeners asynchronously by default, so the parameter is
        // read only after the messages have been delivered.
        knob.setValue (p.convertFrom0to1 (0.8f));
        deliverPendingMessages();
        EXPECT_NEAR (p.getValue(), 0.8f, 1e-3f) << ids[j];
    }
}

TEST_F (EditorTest, TheKeyboardAndThePigPenAreOnTheProcessorsKeyboardState)
{
    // Two of these come back below as real pixels: 0xfff4f8ff on the key at rest and 0xffff7a2a
    // while it is held. The latter is opaque, so it shows unmixed on the key.
    const std::pair<int, juce::uint32> colours[] = {
        { 0x1005000, 0xfff4f8ff }, { 0x1005001, 0xff030a18 }, { 0x1005002, 0x8c2f5f9e }, { 0x1005003, 0x592aa7ff },
        { 0x1005004, 0xffff7a2a }, { 0x1005005, 0xff12386e }, { 0x1005006, 0x59000000 }, { 0x1004000, 0xff0a2147 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (ui.keyboard().findColour (id).getARGB(), argb) << std::hex << id;

    EXPECT_EQ (ui.keyboard().getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);

    // A key held in the processor's keyboard state (from the host's MIDI or from the screen) shows on the keyboard
    // and wakes its pig.
    auto& keyboard = ui.keyboard();
    // The centre of the key is 93 down the 186 high keyboard. Another 60 takes the sample to 153,
    // towards the front edge of the white key and away from the black ones.
    const auto keyCentre = keyboard.getRectangleForKey (62).getCentre().toInt().translated (0, 60);
    EXPECT_LE (colourDistance (paintOf (keyboard).getPixelAt (keyCentre.x, keyCentre.y), juce::Colour (0xfff4f8ff)), 6);

    PigStallInspector pen { ui.pigStall() };
    // Channel 7 is as good as any: neither the keyboard nor the pen may insist on channel 1. The
    // pen takes up the note with its tick, so the reads of pig 3 come after it.
    processor.keyboardState.noteOn (7, 62, 1.0f);
    pen.tick();
    EXPECT_NEAR (pen.activity (3), 0.35f, 1e-6f);
    EXPECT_EQ (pen.lastNote (3), 62);
    EXPECT_LE (colourDistance (paintOf (keyboard).getPixelAt (keyCentre.x, keyCentre.y), juce::Colour (0xffff7a2a)), 6);

    // The pig pen reads the processor's "call": its bubble changes with the host's choice.
    pen.ticks (10);
    // Nothing ticks between the two pictures, so animation cannot account for the difference; only
    // the new choice can. Neither 1 nor 3 is the default, so both calls really change the
    // parameter.
    setFromHost (processor, "call", 1.0f);
    const auto grunting = paintOf (ui.pigStall());
    setFromHost (processor, "call", 3.0f);
    EXPECT_GT (largestPixelDifference (grunting, paintOf (ui.pigStall()), ui.pigStall().getLocalBounds()), 100);
}

class TuningDropTest : public EditorTest
{
protected:
    // Built from the base fixture's ui, which exists by then. Like ui, it belongs to the first
    // window and must not be used after a reset.
    TuningIndicatorInspector tuning { ui.tuningIndicator() };
    Scales::Folder folder;

    // As the framework drops files: only those the window is interested in, at a point in the window.
    void drop (const juce::StringArray& paths)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the drop still run and may fail as well.
        ASSERT_TRUE (editor.isInterestedInFileDrag (paths)) << paths.joinIntoString (", ");
        editor.fileDragEnter (paths, 480, 300);
        editor.filesDropped (paths, 480, 300);
        deliverPendingMessages();
    }

    void expectTuningShown (const juce::String& line) const
    {
        EXPECT_EQ (tuning.line().getText(), line);
        EXPECT_TRUE (tuning.returnButton().isVisible());
        EXPECT_FALSE (tuning.problem().isVisible());
    }
};

TEST_F (TuningDropTest, OnlyScalesAndKeyboardMapsAreWelcomeAndOnlyWhenNothingElseComesAlong)
{
    // None of these files is created, so the answer has to come from the names alone. The
    // extension counts in upper case too, a file merely called "scl" has none, and one stranger
    // spoils the whole drag. The empty list needs its own row because a plain "all of them match"
    // is true of no files.
    const std::pair<juce::StringArray, bool> drags[] = {
        { { "/music/just.scl" }, true },
        { { "/music/JUST.KBM" }, true },
        { { "/music/just.scl", "/music/just.kbm" }, true },
        { { "/music/just.txt" }, false },
        { { "/music/just.scl", "/music/pig.wav" }, false },
        { { "/music/scl" }, false },
        { {}, false },
    };
    for (const auto& [paths, welcome] : drags)
        EXPECT_EQ (editor.isInterestedInFileDrag (paths), welcome) << paths.joinIntoString (", ");
}

TEST_F (TuningDropTest, DroppedFilesRetuneTheKeysAndTheLineAlongThePenNamesThem)
{
    EXPECT_EQ (tuning.line().getText(), utf8 ("Gleichstufig · .scl/.kbm hierher ziehen"));
    EXPECT_FALSE (tuning.returnButton().isVisible());
    EXPECT_FALSE (tuning.problem().isVisible());

    const auto nineteen = folder.write ("nineteen.scl", Scales::nineteenToneEqual());
    const auto just = folder.write ("just.scl", Scales::just);
    const auto justMap = folder.write ("just.kbm", Scales::justMap);
    struct Drop
    {
        juce::StringArray paths;
        const char* line;
        const char* scaleName;
        const char* mapName;
    };
    // Each drop replaces what it brings and keeps the rest of the tuning.
    const Drop drops[] = {
        { { nineteen }, "Stimmung: 19-tone equal temperament", "nineteen.scl", "" },
        { { justMap, just }, "Stimmung: Five-limit just intonation · just.kbm", "just.scl", "just.kbm" },
        { { nineteen }, "Stimmung: 19-tone equal temperament · just.kbm", "nineteen.scl", "just.kbm" },
    };
    // The drops build on each other, so their order matters. The first brings a scale and no map,
    // the second lists the map before the scale, and the third brings a scale alone and must keep
    // just.kbm. The line shows the description from inside the scale file but the file name of the
    // map.
    for (const auto& d : drops)
    {
        drop (d.paths);
        const auto played = processor.tuning();
        EXPECT_FALSE (played.standard);
        EXPECT_EQ (played.scaleName, d.scaleName);
        EXPECT_EQ (played.mapName, d.mapName);
        expectTuningShown (utf8 (d.line));
    }
    // The texts are those last dropped: the scale from the third drop and the map from the second.
    EXPECT_EQ (processor.tuning().scaleText, Scales::nineteenToneEqual());
    EXPECT_EQ (processor.tuning().mapText, Scales::justMap);
}

TEST_F (TuningDropTest, FilesThatMakeNoTuningAreRefusedNamingTheFileAndLineAndChangeNothing)
{
    // Starts from a tuning other than the standard one. Otherwise a refusal that quietly fell back
    // to standard tuning would look like one that changed nothing.
    drop ({ folder.write ("just.scl", Scales::just), folder.write ("just.kbm", Scales::justMap) });
    const auto before = processor.tuning();
    const auto line = utf8 ("Stimmung: Five-limit just intonation · just.kbm");
    expectTuningShown (line);

    const std::pair<juce::StringArray, const char*> refused[] = {
        { { folder.write ("broken.scl", "! broken.scl\nBroken\n2\n100.0\nabc\n") }, "broken.scl, line 5: " },
        { { folder.write ("bad.kbm", "! bad.kbm\n1\n0\n127\n60\n69\n440.0\n1\nabc\n") }, "bad.kbm, line 9: " },
        { { folder.folder.getChildFile ("gone.scl").getFullPathName() }, "gone.scl: " },
        { { folder.write ("a.scl", Scales::just), folder.write ("b.scl", Scales::just) }, "b.scl: " },
    };
    for (const auto& [paths, named] : refused)
    {
        SCOPED_TRACE (named);
        drop (paths);
        const auto after = processor.tuning();
        EXPECT_EQ (after.scaleText, before.scaleText);
        EXPECT_EQ (after.mapText, before.mapText);
        EXPECT_EQ (tuning.line().getText(), line);
        EXPECT_TRUE (tuning.returnButton().isVisible());
        EXPECT_TRUE (tuning.problem().isVisible());
        // Only the start of the message is fixed. The reason that follows the file and line may be
        // reworded without breaking the test.
        EXPECT_TRUE (tuning.problem().getText().startsWith (utf8 ("Nicht geladen: ") + named))
            << tuning.problem().getText();
        EXPECT_EQ (tuning.problem().findColour (juce::Label::textColourId).getARGB(), 0xffffcf3fu);
    }

    // The message stays for a while, or until the next drag.
    EXPECT_EQ (tuning.problemTimerInterval(), 10000);
    // Lets the message run out at once instead of waiting the ten seconds checked above.
    tuning.letProblemTimeOut();
    EXPECT_FALSE (tuning.problem().isVisible());

    // Brings a message back, because the last one has just timed out and the next drag needs one
    // to clear.
    drop ({ folder.write ("broken.scl", "! broken.scl\nBroken\n2\n100.0\nabc\n") });
    ASSERT_TRUE (tuning.problem().isVisible());
    editor.fileDragEnter ({ folder.write ("just.kbm", Scales::justMap) }, 480, 300);
    EXPECT_FALSE (tuning.problem().isVisible());
    EXPECT_EQ (tuning.line().getText(), utf8 ("Loslassen lädt die Stimmung"));
    // The map was dragged over the window but not dropped, so the line must go back to the tuning
    // still in force.
    editor.fileDragExit ({ folder.write ("just.kbm", Scales::justMap) });
    EXPECT_EQ (tuning.line().getText(), line);
}

TEST_F (TuningDropTest, TheReturnButtonBringsBackStandardTuning)
{
    drop ({ folder.write ("nineteen.scl", Scales::nineteenToneEqual()) });
    auto& button = tuning.returnButton();
    ASSERT_TRUE (button.isVisible());
    // At the line's right end, the line beside it.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (520, 0, 18, 18));
    // The indicator is 538 wide. The button takes its last 18 from x 520, and the line ends 4
    // before it. Once the button is hidden, the line gets the full 538 back.
    EXPECT_EQ (tuning.line().getRight(), 516);

    button.triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (processor.tuning().standard);
    EXPECT_EQ (tuning.line().getText(), utf8 ("Gleichstufig · .scl/.kbm hierher ziehen"));
    EXPECT_EQ (tuning.line().getRight(), 538);
    EXPECT_FALSE (button.isVisible());
}

TEST_F (TuningDropTest, ATuningTheHostLoadsShowsInTheLineAndInThePigPen)
{
    // The tuning travels inside the saved state. No file is written for it, so the second
    // processor must get along without one.
    BorstenspielProcessor other;
    other.setTuning (Scales::tuningOf (Scales::nineteenToneEqual()));
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    deliverPendingMessages();
    expectTuningShown ("Stimmung: 19-tone equal temperament");

    PigStallInspector pen { ui.pigStall() };
    processor.keyboardState.noteOn (1, 61, 1.0f);
    pen.tick();
    // One step of 19 equal ones above middle C is 261.63 * 2^(1/19), about 271.3 Hz; in twelve
    // steps the same key would be 277. The pen therefore has to ask the tuning for the pitch,
    // while the note name stays that of the key.
    EXPECT_EQ (ui.pigStall().callingPigs(), utf8 ("Es rufen Jungsau: Oink! C#4 · 271 Hz"));

    // A window opened on this tuning shows it from the start.
    window.reset();
    window.reset (processor.createEditorIfNeeded());
    EditorInspector reopened { dynamic_cast<BorstenspielEditor&> (*window) };
    EXPECT_EQ (TuningIndicatorInspector { reopened.tuningIndicator() }.line().getText(),
               "Stimmung: 19-tone equal temperament");
    PigStallInspector reopenedPen { reopened.pigStall() };
    // The new pen has not ticked yet. The note is still held in the processor's keyboard state, so
    // one tick is enough for it to find the calling pig.
    reopenedPen.tick();
    EXPECT_EQ (reopened.pigStall().callingPigs(), utf8 ("Es rufen Jungsau: Oink! C#4 · 271 Hz"));
}

TEST_F (EditorTest, TheHeaderIsPaintedWithStripBadgeLogoAndTitle)
{
    // Without the badge image the pixel counts further down would fail for a reason hard to read,
    // so the test stops here.
    ASSERT_TRUE (ui.hasBadge());
    const auto picture = paintOf (editor);

    // Strip: yellow at the left, orange in the middle, sky blue at the right.
    EXPECT_LE (colourDistance (picture.getPixelAt (0, 1), juce::Colour (0xffffcf3f)), 3);
    EXPECT_LE (colourDistance (picture.getPixelAt (490, 1), juce::Colour (0xffff7a2a)), 3);
    EXPECT_LE (colourDistance (picture.getPixelAt (979, 1), juce::Colour (0xff2aa7ff)), 3);

    // Below the strip: navy at the top centre of the background, darker towards the edges.
    const auto centreTop = picture.getPixelAt (490, 5);
    EXPECT_LE (colourDistance (centreTop, juce::Colour (0xff12386e)), 4);
    EXPECT_LT (picture.getPixelAt (5, 675).getBrightness(), centreTop.getBrightness());

    // Glyph and ring edges are antialiased and vary a little between machines. The checks
    // therefore ask for a least number of pixels close to a colour, not for an exact picture.
    auto countPixels = [&picture] (juce::Rectangle<int> area, auto&& matches)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += matches (picture.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };

    // The badge's white ring and its navy disc within (18, 12, 88, 88).
    EXPECT_GT (countPixels ({ 18, 12, 88, 88 },
                            [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffffffff)) < 10; }),
               150);
    // "Velmor " in white, "Soft" in sky blue.
    EXPECT_GT (countPixels ({ 122, 12, 110, 48 },
                            [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xffffffff)) < 10; }),
               150);
    // This area and the one before overlap between x 200 and 232. The colour, not the place, tells
    // the two words apart.
    EXPECT_GT (countPixels ({ 200, 12, 182, 48 },
                            [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xff2aa7ff)) < 10; }),
               100);
    // Title: two hairlines of equal length at y 68 from x 122 and to x 330, the title centred between them.
    std::vector<juce::Range<int>> hairlines;
    // Gathers matching pixels into runs. A pixel right at the end of the last run extends it and
    // any other opens a new one: matches at 122, 123 and 124 grow one run from [122, 123) to [122,
    // 125), and the next match after a gap starts the second.
    for (int x = 100; x < 360; ++x)
        if (colourDistance (picture.getPixelAt (x, 68), juce::Colour (0xff2f7fc4)) <= 3)
        {
            if (hairlines.empty() || hairlines.back().getEnd() != x)
                hairlines.push_back ({ x, x + 1 });
            else
                hairlines.back().setEnd (x + 1);
        }
    // Has to stop the test when it fails, since the lines below use entries 0 and 1. A hairline
    // broken by a single pixel of another colour would count as two.
    ASSERT_EQ (hairlines.size(), 2u);
    EXPECT_NEAR (hairlines[0].getStart(), 122, 1);
    EXPECT_NEAR (hairlines[1].getEnd(), 330, 1);
    EXPECT_NEAR (hairlines[0].getLength(), hairlines[1].getLength(), 2);
    EXPECT_GE (hairlines[0].getLength(), 6);
    // The title is sought only between the hairlines, in a band 12 high around their y of 68, so
    // the lines themselves are not counted.
    const juce::Rectangle<int> title (hairlines[0].getEnd(), 62, hairlines[1].getStart() - hairlines[0].getEnd(), 12);
    EXPECT_GT (countPixels (title, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() > 100; }), 40);
    // The subtitle in grey-blue below.
    EXPECT_GT (
        countPixels ({ 122, 78, 340, 18 }, [] (juce::Colour c) { return c.getRed() > 120 && c.getBlue() > 160; }), 60);
}

TEST (SnapshotProgram, PaintsTheWindowWithCallingPigsIntoAPngAndRefusesBadArguments)
{
    const juce::TemporaryFile png (".png");
    const auto picturePath = png.getFile().getFullPathName();
    // The program runs as a process of its own and is judged from outside, by its exit code, its
    // error output and the picture it leaves behind.
    const auto outcome = runProgram (BORSTENSPIEL_SNAPSHOT_PROGRAM, { "--real", picturePath }, Capture::errors);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.text;

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto picture = juce::ImageFileFormat::loadFrom (png.getFile());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 980);
    EXPECT_EQ (picture.getHeight(), 680);

    // Bubbles over the pigs: white boxes in the upper half of the pen.
    int white = 0;
    // The area holds 948 * 110 = 104280 pixels, so 5000 white ones are just under five percent,
    // well beyond what a few highlights would give.
    for (int y = 120; y < 230; ++y)
        for (int x = 16; x < 964; ++x)
            white += colourDistance (picture.getPixelAt (x, y), juce::Colour (0xffffffff)) < 4 ? 1 : 0;
    EXPECT_GT (white, 5000);

    const juce::File folder = png.getFile().getParentDirectory();
    // One mistake per call: no arguments, an option without a picture path, an unknown option, a
    // picture that is no .png, --drop with nothing after it, and --badge together with --drop.
    for (const auto& arguments :
         { juce::StringArray {}, juce::StringArray { "--real" }, juce::StringArray { "--bogus", picturePath },
           juce::StringArray { folder.getChildFile ("window.jpg").getFullPathName() },
           juce::StringArray { picturePath, "--drop" },
           juce::StringArray { "--badge", "--drop", "a.scl", picturePath } })
    {
        const auto refused = runProgram (BORSTENSPIEL_SNAPSHOT_PROGRAM, arguments, Capture::errors);
        EXPECT_EQ (refused.exitCode, 1) << arguments.joinIntoString (" ");
        EXPECT_TRUE (refused.text.startsWith ("usage:")) << refused.text;
    }
}

TEST (EditorLifecycle, OpeningAndClosingWhileAudioRendersLeaksBreaksAndAllocatesNothingOnTheAudioThread)
{
    // Declared first so that it is destroyed last, after the processor and the windows, which need
    // the framework.
    const juce::ScopedJuceInitialiser_GUI framework;
    BorstenspielProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // The audio thread only records what it sees in these atomics, and the main thread checks them
    // after the join.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::atomic<long> allocations { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (4096); // the host's buffer, with room for the keys pressed on screen
            for (int n = 0; running.load(); ++n)
            {
                // Clearing keeps the storage reserved above, so the buffer does not have to grow
                // again in later blocks.
                midi.clear();
                // A note starts in blocks 0, 8, 16 and so on, on channels 1 and 9 in turn, with
                // keys between 24 and 107. The note-offs, in blocks 4, 12, 20, walk through all
                // sixteen channels, so the note from block 8 on channel 9 sounds until block 68.
                // Many notes thus overlap while the windows come and go.
                if (n % 8 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + n % 16, 24 + (n * 7) % 84, 0.9f), 0);
                if (n % 8 == 4)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1 + (n / 8) % 16), 0);
                buffer.clear();
                {
                    // The inner braces limit the count to processBlock; filling the MIDI buffer
                    // and scanning the samples stay outside it.
                    AllocationScope scope;
                    processor.processBlock (buffer, midi);
                    allocations.fetch_add (scope.count());
                }
                // Once cleared, the flag is not set again, so a single bad sample in any block is
                // still known at the end.
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            finite.store (false);
                blocks.fetch_add (1);
            }
        });

    // No ASSERT may be used in this loop. It would leave the test while the audio thread is still
    // joinable, and destroying such a thread ends the whole program.
    for (int round = 0; round < 40; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
        auto& editor = dynamic_cast<BorstenspielEditor&> (*window);
        EditorInspector ui { editor };

        // The widths run from 735 to 735 + 31 * 39 = 1944, within the limits of 735 and 1960, so
        // each round opens at another scale.
        editor.setSize (735 + 31 * round, juce::roundToInt ((735 + 31 * round) * 680.0 / 980.0));
        processor.keyboardState.noteOn (1, 36 + round, 0.8f);
        ui.knob (round % 9).setValue (ui.knob (round % 9).getMaximum());
        ui.callButton (round % 4).triggerClick();
        ui.sourceButton (round % 2).triggerClick();
        PigStallInspector { ui.pigStall() }.ticks (3);
        // Delivers the posted clicks while the window still exists; otherwise they would die with
        // it.
        deliverPendingMessages();
        // True in rounds 0, 10, 20 and 30, which paints the window at widths 735, 1045, 1355 and
        // 1665.
        if (round % 10 == 0)
            paintOf (editor);
        processor.keyboardState.noteOff (1, 36 + round, 0.0f);
        window.reset();
        // Runs whatever the closed window left in the queue, so a late callback into it would show
        // up here and not in some later test.
        deliverPendingMessages();
    }

    // The thread has to be joined before the results are read and before the processor, which it
    // uses, is destroyed.
    running.store (false);
    audio.join();
    // Without a rendered block the two checks that follow would pass without having tested
    // anything.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (allocations.load(), 0); // the audio thread, with windows coming and going and keys pressed on screen
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
} // namespace
