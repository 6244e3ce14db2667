// The preset bar in the window's header: the sound's name and its mark, stepping through the sounds, saving,
// overwriting (asked first), renaming and deleting in the user's folder, and preset files dropped on the window.

#include "editor/BorstenspielEditor.h"
#include "engine/BorstenspielProcessor.h"
#include "support/EditorInspector.h"
#include "support/Gui.h"
#include "support/OnADisplay.h"
#include "support/Render.h"

#include <cstdlib>

using namespace borstenspiel;

namespace
{
// The user's presets in a folder of the test's own, as the window finds it.
struct PresetHomeForTest
{
    juce::TemporaryFile home { "data" };
    PresetHomeForTest() { setenv ("XDG_DATA_HOME", home.getFile().getFullPathName().toRawUTF8(), 1); }
    ~PresetHomeForTest()
    {
        unsetenv ("XDG_DATA_HOME");
        home.getFile().deleteRecursively();
    }
};

// On a display: the dialogs are laid out by its size.
class PresetWindow : public ::testing::Test
{
protected:
    OnADisplay display;
    juce::ScopedJuceInitialiser_GUI framework;
    PresetHomeForTest presetHome;
    BorstenspielProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window { processor.createEditorIfNeeded() };
    EditorInspector ui { dynamic_cast<BorstenspielEditor&> (*window) };
    PresetBarInspector bar { ui.presetBar() };
    UserPresets users { UserPresets::defaultFolder() };

    juce::String shown() const { return bar.nameButton().getButtonText(); }
    float value (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }
    void answer (int button, const juce::String& name = {})
    {
        ASSERT_NE (bar.dialog(), nullptr);
        bar.answer (button, name);
        deliverPendingMessages();
    }
};
} // namespace

TEST_F (PresetWindow, ShowsTheSoundsNameMarkedOnceChangedAndStepsRoundTheEnds)
{
    EXPECT_TRUE (users.folder().isAChildOf (presetHome.home.getFile()));
    EXPECT_EQ (shown(), "Unbenannt");
    const auto& factory = FactoryPresets::all();

    bar.nextButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory.front().name.c_str()));
    bar.previousButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory.back().name.c_str()));
    EXPECT_EQ (value ("style"), 1.0f); // the last ones play natural calls
    // Stepping back on reaches the last one that carries a tuning, which comes with it.
    size_t steps = 1;
    for (; processor.tuning().standard && steps < factory.size(); ++steps)
    {
        bar.previousButton().triggerClick();
        deliverPendingMessages();
    }
    EXPECT_FALSE (processor.tuning().standard);
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory[factory.size() - steps].name.c_str()));
    for (; steps > 1; --steps)
    {
        bar.nextButton().triggerClick();
        deliverPendingMessages();
    }
    bar.nextButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory.front().name.c_str()));
    EXPECT_TRUE (processor.tuning().standard);

    // A knob turned marks the name: the bar looks four times a second (here once, when told).
    setParameter (processor, "rough", 0.9f);
    EXPECT_TRUE (bar.looksAgainAndAgain());
    bar.look();
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory.front().name.c_str()) + PresetBar::changedMark);
    // Screen readers hear the name too.
    EXPECT_TRUE (bar.nameButton().getDescription().contains (shown())) << bar.nameButton().getDescription();
}

TEST_F (PresetWindow, AProgramTheHostChoosesIsShownAndSteppedOnFrom)
{
    const auto& factory = FactoryPresets::all();
    processor.setCurrentProgram (13);
    deliverPendingMessages();
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory[13].name.c_str()));
    bar.nextButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (shown(), juce::String::fromUTF8 (factory[14].name.c_str()));
    EXPECT_EQ (processor.getCurrentProgram(), 14);
}

TEST_F (PresetWindow, SavesUnderANameAsksBeforeReplacingRenamesAndDeletes)
{
    setParameter (processor, "age", 0.75f);
    bar.saveButton().triggerClick();
    deliverPendingMessages();
    answer (1, "Meine Sau");
    ASSERT_TRUE (users.exists ("Meine Sau"));
    EXPECT_EQ (shown(), "Meine Sau");
    EXPECT_EQ (bar.dialog(), nullptr);

    // The same name again: asked first; "Abbrechen" keeps the old file, "Ersetzen" replaces it.
    setParameter (processor, "age", -0.25f);
    ui.presetBar().askToSave();
    answer (1, "Meine Sau");
    ASSERT_NE (bar.dialog(), nullptr);
    EXPECT_EQ (bar.dialog()->getName(), "Klang ersetzen");
    answer (0);
    auto read = readPresetFile (users.fileFor ("Meine Sau"));
    ASSERT_TRUE (std::holds_alternative<Preset> (read));
    EXPECT_NEAR (std::get<Preset> (read).values[4], 0.75f, 1e-6f);

    ui.presetBar().askToSave();
    answer (1, "Meine Sau");
    answer (1);
    read = readPresetFile (users.fileFor ("Meine Sau"));
    EXPECT_NEAR (std::get<Preset> (read).values[4], -0.25f, 1e-6f);
    EXPECT_EQ (shown(), "Meine Sau");

    // A name no file can carry is refused and said so under the tuning's line.
    ui.presetBar().askToSave();
    answer (1, "Sau: neu");
    EXPECT_FALSE (users.exists ("Sau: neu"));
    EXPECT_TRUE (TuningIndicatorInspector { ui.tuningIndicator() }.problem().getText().contains ("„:“"));

    ui.presetBar().askToRename();
    answer (1, "Rosa");
    EXPECT_FALSE (users.exists ("Meine Sau"));
    EXPECT_TRUE (users.exists ("Rosa"));
    EXPECT_EQ (shown(), "Rosa");

    ui.presetBar().askToDelete();
    answer (0);
    EXPECT_TRUE (users.exists ("Rosa"));
    ui.presetBar().askToDelete();
    answer (1);
    EXPECT_FALSE (users.exists ("Rosa"));
    EXPECT_EQ (ui.presetBar().choices().size(), FactoryPresets::all().size());
}

TEST_F (PresetWindow, APresetFileDroppedLoadsADamagedOneChangesNothingAndSaysWhy)
{
    auto& editor = dynamic_cast<BorstenspielEditor&> (*window);
    juce::TemporaryFile folder { "drop" };
    ASSERT_TRUE (folder.getFile().createDirectory());
    const struct Removal
    {
        juce::File folder;
        ~Removal() { folder.deleteRecursively(); }
    } removal { folder.getFile() };
    const auto good = folder.getFile().getChildFile ("Rosa.bspreset");
    auto rosa = *FactoryPresets::find ("Spanferkel");
    rosa.name = "Rosa";
    ASSERT_FALSE (writePresetFile (rosa, good).has_value());
    const auto bad = folder.getFile().getChildFile ("Kaputt.bspreset");
    bad.replaceWithText ("Borstenspiel preset, format 7\n");

    EXPECT_TRUE (editor.isInterestedInFileDrag ({ good.getFullPathName() }));
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ good.getFullPathName(), bad.getFullPathName() }));

    // Dragged over the window, it does not claim to be a tuning.
    editor.fileDragEnter ({ good.getFullPathName() }, 10, 10);
    EXPECT_FALSE (TuningIndicatorInspector { ui.tuningIndicator() }.line().getText().contains ("Stimmung"));
    editor.filesDropped ({ good.getFullPathName() }, 10, 10);
    deliverPendingMessages();
    EXPECT_EQ (shown(), "Rosa");
    EXPECT_NEAR (value ("age"), -0.9f, 1e-6f);

    editor.filesDropped ({ bad.getFullPathName() }, 10, 10);
    deliverPendingMessages();
    EXPECT_EQ (shown(), "Rosa");
    EXPECT_NEAR (value ("age"), -0.9f, 1e-6f);
    const auto problem = TuningIndicatorInspector { ui.tuningIndicator() }.problem().getText();
    EXPECT_TRUE (problem.startsWith ("Nicht geladen: Kaputt.bspreset")) << problem;
    EXPECT_TRUE (problem.contains ("newer Borstenspiel")) << problem;
}

TEST_F (PresetWindow, SitsInTheHeadersFreePlaceAndIsReachedAfterTheLink)
{
    const auto area = ui.presetBar().getBounds();
    for (auto* other : std::initializer_list<juce::Component*> { &ui.websiteLink(), &ui.sourceHeading(),
                                                                 &ui.callHeading(), &ui.pigStall() })
        EXPECT_FALSE (area.intersects (other->getBounds())) << other->getName();
    // The credits line's text is right-aligned: the bar ends above where its text can begin.
    EXPECT_LE (area.getBottom(), ui.creditsLabel().getY());
    EXPECT_GE (area.getX(), ui.websiteLink().getRight());

    std::unique_ptr<juce::ComponentTraverser> traverser (ui.content().createKeyboardFocusTraverser());
    const auto order = traverser->getAllComponents (&ui.content());
    const auto at = [&order] (juce::Component& c)
    { return std::find (order.begin(), order.end(), &c) - order.begin(); };
    EXPECT_EQ (at (bar.nameButton()), at (ui.websiteLink()) + 1);
    EXPECT_LT (at (bar.saveButton()), at (ui.sourceButton (0)));
}
