#include "editor/PresetBar.h"

#include "engine/BorstenspielProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace borstenspiel
{
namespace
{
juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The menu's item ids: one per sound, then the actions.
constexpr int firstChoiceId = 1;
constexpr int saveId = 10001, renameId = 10002, deleteId = 10003, folderId = 10004;
} // namespace

PresetBar::PresetBar (BorstenspielProcessor& processorToShow, juce::File userFolder)
    : processor (processorToShow)
    , userPresets (std::move (userFolder))
{
    nameButton.setTitle ("Preset");
    nameButton.onClick = [this] { showMenu(); };

    previousButton.setButtonText (utf8 ("‹"));
    previousButton.setTitle ("Voriger Klang");
    previousButton.setTooltip ("Voriger Klang");
    previousButton.onClick = [this] { step (-1); };

    nextButton.setButtonText (utf8 ("›"));
    nextButton.setTitle (utf8 ("Nächster Klang"));
    nextButton.setTooltip (utf8 ("Nächster Klang"));
    nextButton.onClick = [this] { step (1); };

    saveButton.setButtonText ("Speichern");
    saveButton.setTooltip (utf8 ("Den Klang unter einem Namen als eigenen Klang speichern"));
    saveButton.setDescription (saveButton.getTooltip());
    saveButton.onClick = [this] { askToSave(); };

    previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    for (auto* button : { &nameButton, &previousButton, &nextButton, &saveButton })
        addAndMakeVisible (button);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setTitle ("Preset");

    refreshChoices();
    processor.presetChanges.addChangeListener (this);
    showName();
    // A knob moved marks the name; four looks a second are enough for the eye and cost nothing.
    startTimerHz (4);
}

PresetBar::~PresetBar()
{
    processor.presetChanges.removeChangeListener (this);
}

void PresetBar::resized()
{
    const int half = (getHeight() - 4) / 2;
    nameButton.setBounds (0, 0, getWidth(), half);
    const int arrow = 30;
    previousButton.setBounds (0, half + 4, arrow, half);
    nextButton.setBounds (arrow, half + 4, arrow, half);
    saveButton.setBounds (2 * arrow, half + 4, getWidth() - 2 * arrow, half);
}

juce::String PresetBar::shownName() const
{
    const auto name = processor.presetName();
    if (name.empty())
        return "Unbenannt";
    return utf8 (name) + (processor.soundChangedSincePreset() ? changedMark : "");
}

void PresetBar::showName()
{
    const auto shown = shownName();
    if (shown == lastShown)
        return;
    lastShown = shown;
    nameButton.setButtonText (shown);
    // The sound's own description first, then what the button does.
    auto tip = utf8 ("Klang wählen: Werksklänge und eigene Klänge; speichern, umbenennen, löschen");
    if (const auto index = chosenIndex(); index >= 0 && ! allChoices[(size_t) index].preset.description.empty())
        tip = utf8 (allChoices[(size_t) index].preset.description) + "\n" + tip;
    nameButton.setTooltip (tip);
    nameButton.setDescription ("Klang: " + shown + ". " + tip);
}

void PresetBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showName();
}

void PresetBar::timerCallback()
{
    showName();
}

void PresetBar::refreshChoices()
{
    allChoices.clear();
    for (const auto& preset : FactoryPresets::all())
        allChoices.push_back ({ preset, false });
    for (auto& preset : userPresets.list().presets)
        allChoices.push_back ({ std::move (preset), true });
}

int PresetBar::chosenIndex() const
{
    const auto name = processor.presetName();
    for (size_t i = 0; i < allChoices.size(); ++i)
        if (allChoices[i].preset.name == name)
            return (int) i;
    return -1;
}

const PresetBar::Choice* PresetBar::chosenUserPreset() const
{
    const auto index = chosenIndex();
    if (index < 0 || ! allChoices[(size_t) index].isUsers)
        return nullptr;
    return &allChoices[(size_t) index];
}

void PresetBar::load (size_t choice)
{
    if (choice < allChoices.size())
        processor.loadPreset (allChoices[choice].preset);
    showName();
}

void PresetBar::step (int direction)
{
    refreshChoices();
    if (allChoices.empty())
        return;
    const auto count = (int) allChoices.size();
    const auto index = chosenIndex();
    const auto next = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    load ((size_t) next);
}

std::optional<std::string> PresetBar::loadFile (const juce::File& file)
{
    auto read = readPresetFile (file);
    if (const auto* error = std::get_if<PresetError> (&read))
        return error->message;
    processor.loadPreset (std::get<Preset> (read));
    showName();
    return std::nullopt;
}

void PresetBar::showMenu()
{
    refreshChoices();
    const auto chosen = chosenIndex();
    juce::PopupMenu menu;
    menu.addSectionHeader (utf8 ("Werksklänge"));
    bool usersBegun = false;
    for (size_t i = 0; i < allChoices.size(); ++i)
    {
        const auto& choice = allChoices[i];
        if (choice.isUsers && ! usersBegun)
        {
            menu.addSectionHeader (utf8 ("Eigene Klänge"));
            usersBegun = true;
        }
        juce::PopupMenu::Item item (utf8 (choice.preset.name));
        item.itemID = firstChoiceId + (int) i;
        item.isTicked = (int) i == chosen;
        menu.addItem (item);
    }
    menu.addSeparator();
    menu.addItem (saveId, utf8 ("Speichern unter …"));
    const bool users = chosenUserPreset() != nullptr;
    menu.addItem (renameId, utf8 ("Umbenennen …"), users);
    menu.addItem (deleteId, utf8 ("Löschen …"), users);
    menu.addItem (folderId, "Ordner zeigen");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (nameButton),
                        [safe = juce::Component::SafePointer<PresetBar> (this)] (int result)
                        {
                            if (safe == nullptr || result == 0)
                                return;
                            if (result == saveId)
                                safe->askToSave();
                            else if (result == renameId)
                                safe->askToRename();
                            else if (result == deleteId)
                                safe->askToDelete();
                            else if (result == folderId)
                                safe->showFolder();
                            else
                                safe->load ((size_t) (result - firstChoiceId));
                        });
}

void PresetBar::askToSave()
{
    const auto* users = chosenUserPreset();
    const auto initial = users != nullptr ? users->preset.name : std::string();
    askForName (utf8 ("Klang speichern"), utf8 (initial), "Speichern",
                [this] (const std::string& name)
                {
                    if (! userPresets.exists (name) || FactoryPresets::find (name) != nullptr)
                    {
                        save (name, false);
                        return;
                    }
                    askToConfirm (utf8 ("Klang ersetzen"),
                                  utf8 ("„" + name + "“ gibt es schon. Durch den jetzigen Klang ersetzen?"), "Ersetzen",
                                  [this, name] { save (name, true); });
                });
}

void PresetBar::save (const std::string& name, bool overwrite)
{
    // A sound saved again keeps its description.
    std::string description;
    if (const auto* users = chosenUserPreset(); users != nullptr && users->preset.name == name)
        description = users->preset.description;
    if (const auto problem = userPresets.save (processor.currentSound (name, description), overwrite))
    {
        tell ("Nicht gespeichert: " + utf8 (*problem));
        return;
    }
    chooseUsersPreset (name);
}

// Read anew from the folder, the user's preset of that name is the sound now, unchanged.
void PresetBar::chooseUsersPreset (const std::string& name)
{
    refreshChoices();
    for (const auto& choice : allChoices)
        if (choice.isUsers && choice.preset.name == name)
            processor.loadPreset (choice.preset);
    showName();
}

void PresetBar::askToRename()
{
    const auto* users = chosenUserPreset();
    if (users == nullptr)
        return;
    const auto oldName = users->preset.name;
    askForName (utf8 ("Klang umbenennen"), utf8 (oldName), "Umbenennen",
                [this, oldName] (const std::string& newName)
                {
                    if (newName == oldName)
                        return;
                    if (const auto problem = userPresets.rename (oldName, newName))
                    {
                        tell ("Nicht umbenannt: " + utf8 (*problem));
                        return;
                    }
                    chooseUsersPreset (newName);
                });
}

void PresetBar::askToDelete()
{
    const auto* users = chosenUserPreset();
    if (users == nullptr)
        return;
    const auto name = users->preset.name;
    askToConfirm (utf8 ("Klang löschen"), utf8 ("„" + name + "“ löschen? Das lässt sich nicht rückgängig machen."),
                  utf8 ("Löschen"),
                  [this, name]
                  {
                      if (const auto problem = userPresets.remove (name))
                          tell ("Nicht gelöscht: " + utf8 (*problem));
                      refreshChoices();
                      showName();
                  });
}

void PresetBar::showFolder()
{
    const auto& folder = userPresets.folder();
    if (! folder.isDirectory())
        folder.createDirectory();
    folder.startAsProcess();
}

void PresetBar::askForName (const juce::String& title, const juce::String& initial, const juce::String& confirm,
                            std::function<void (const std::string&)> then)
{
    auto window = std::make_unique<juce::AlertWindow> (title, "Name des Klangs:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", initial);
    window->addButton (confirm, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (std::move (window),
                [this, then = std::move (then)] (int result, juce::AlertWindow& answered)
                {
                    if (result == 0)
                        return;
                    const auto name = answered.getTextEditorContents ("name").toStdString();
                    if (const auto problem = PresetFormat::nameProblem (name))
                    {
                        tell ("Kein Name: " + utf8 (*problem));
                        return;
                    }
                    then (name);
                });
}

void PresetBar::askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirm,
                              std::function<void()> then)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::QuestionIcon);
    window->addButton (confirm, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (std::move (window),
                [then = std::move (then)] (int result, juce::AlertWindow&)
                {
                    if (result != 0)
                        then();
                });
}

// The dialog sits in the middle of the window, inside it: some hosts hide windows a plug-in opens of its own.
void PresetBar::openDialog (std::unique_ptr<juce::AlertWindow> window,
                            std::function<void (int, juce::AlertWindow&)> then)
{
    juce::Component* owner = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (owner == nullptr)
        owner = getTopLevelComponent();
    dialog = std::move (window);
    owner->addAndMakeVisible (*dialog);
    dialog->setCentrePosition (owner->getLocalBounds().getCentre());
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safe = juce::Component::SafePointer<PresetBar> (this), then = std::move (then)] (int result)
            {
                if (safe == nullptr || safe->dialog == nullptr)
                    return;
                // Answered: the dialog goes once its answer is read.
                auto answered = std::move (safe->dialog);
                then (result, *answered);
            }),
        false);
}

void PresetBar::tell (const juce::String& message)
{
    if (onProblem)
        onProblem (message);
}
} // namespace borstenspiel
