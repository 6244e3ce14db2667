#pragma once

#include "engine/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace borstenspiel
{
class BorstenspielProcessor;

// The sound's name in the header, marked while the sound differs from the preset it was loaded from, with
// buttons to the previous and the next sound and to saving it. The name opens a menu of the factory's and the
// user's sounds, with saving, renaming, deleting and the user's folder. Questions and names are asked for in a
// small dialog inside the window.
class PresetBar : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    PresetBar (BorstenspielProcessor& processorToShow, juce::File userFolder);
    ~PresetBar() override;

    void resized() override;

    // Loads a preset file handed over (dropped on the window); a message when it is not a good preset.
    std::optional<std::string> loadFile (const juce::File& file);

    // What the name button shows: the preset's name, with " *" while the sound was changed since.
    juce::String shownName() const;

    // Told why something was not done, in a line the window shows for a while.
    std::function<void (const juce::String&)> onProblem;

    // Every sound the menu offers, the factory's first, then the user's (read anew from the folder).
    struct Choice
    {
        Preset preset;
        bool isUsers;
    };
    const std::vector<Choice>& choices() const noexcept { return allChoices; }
    void refreshChoices();

    void load (size_t choice);
    void step (int direction); // to the previous (-1) or the next (+1) sound, round the ends
    void askToSave();
    void askToRename();
    void askToDelete();
    void showFolder();

    static constexpr const char* changedMark = " *";

private:
    friend struct PresetBarInspector;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void showName();
    void showMenu();
    // The index of the chosen preset among the choices, or -1.
    int chosenIndex() const;
    const Choice* chosenUserPreset() const;
    void save (const std::string& name, bool overwrite);
    void chooseUsersPreset (const std::string& name);
    void askForName (const juce::String& title, const juce::String& initial, const juce::String& confirm,
                     std::function<void (const std::string&)> then);
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirm,
                       std::function<void()> then);
    void openDialog (std::unique_ptr<juce::AlertWindow> window, std::function<void (int, juce::AlertWindow&)> then);
    void tell (const juce::String& message);

    BorstenspielProcessor& processor;
    UserPresets userPresets;
    std::vector<Choice> allChoices;
    juce::TextButton nameButton, previousButton, nextButton, saveButton;
    std::unique_ptr<juce::AlertWindow> dialog;
    juce::String lastShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace borstenspiel
