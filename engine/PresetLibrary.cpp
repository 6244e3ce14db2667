/*
 * Reads presets from two sources, the files compiled in and those in the user's folder, through
 * the same PresetFormat::parse, and writes the user's back to disk. The factory list is built once
 * and kept; the folder is looked at anew on each call, so a file added from outside shows up in
 * the next listing. Saving and renaming check the new name, the factory's names and the files
 * present before they write anything. Failures on the way come back as messages for the caller.
 */
#include "engine/PresetLibrary.h"

#include "FactoryPresetFiles.h"

#include <algorithm>

namespace borstenspiel
{
namespace
{
std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}

juce::String fromUtf8 (std::string_view text)
{
    // The length goes along because a string_view need not end in a zero byte.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Sorted as people read lists of names: case and accents aside, numbers by their value.
void sortByName (std::vector<Preset>& presets)
{
    std::sort (presets.begin(), presets.end(),
               [] (const Preset& a, const Preset& b)
               { return fromUtf8 (a.name).compareNatural (fromUtf8 (b.name)) < 0; });
}

std::vector<Preset> readFactoryPresets()
{
    // Left unsorted: the sounds keep the order of the resource list, which is thus the order of
    // the menu.
    std::vector<Preset> presets;
    for (int i = 0; i < FactoryPresetFiles::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* bytes = FactoryPresetFiles::getNamedResource (FactoryPresetFiles::namedResourceList[i], size);
        auto read = PresetFormat::parse ({ bytes, (size_t) size }, FactoryPresetFiles::originalFilenames[i]);
        // The factory's files are checked by the tests; one that did not read would be left out, not crash.
        if (auto* preset = std::get_if<Preset> (&read))
            presets.push_back (std::move (*preset));
    }
    return presets;
}
} // namespace

namespace FactoryPresets
{
const std::vector<Preset>& all()
{
    // Built on the first call, even when several threads make it at once, and not changed after,
    // so the pointers find gives out stay valid while the program runs.
    static const std::vector<Preset> presets = readFactoryPresets();
    return presets;
}

const Preset* find (std::string_view name)
{
    for (const auto& preset : all())
        if (preset.name == name)
            return &preset;
    return nullptr;
}
} // namespace FactoryPresets

std::variant<Preset, PresetError> readPresetFile (const juce::File& file)
{
    const auto fileName = utf8 (file.getFileName());
    if (! file.existsAsFile())
        return PresetError { fileName + " cannot be read: there is no such file" };
    // Asked before loading, so that an oversized file is not brought into memory; one of exactly
    // maxFileBytes still passes.
    if (file.getSize() > (juce::int64) PresetFormat::maxFileBytes)
        return PresetError { fileName + " is too large (" + std::to_string (file.getSize()) +
                             " bytes; a preset has at most " + std::to_string (PresetFormat::maxFileBytes) + ")" };
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return PresetError { fileName + " cannot be read" };
    return PresetFormat::parse ({ static_cast<const char*> (bytes.getData()), bytes.getSize() }, fileName);
}

UserPresets::UserPresets (juce::File folder)
    : presetFolder (std::move (folder))
{
}

juce::File UserPresets::defaultFolder()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Borstenspiel")
        .getChildFile ("Presets");
#else
    // The XDG base directories: only an absolute path counts.
    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative XDG_DATA_HOME such as "data" falls back to the home directory just as an unset
    // one does.
    auto base = juce::File::isAbsolutePath (dataHome)
                    ? juce::File (dataHome)
                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Borstenspiel").getChildFile ("Presets");
#endif
}

UserPresets::Listing UserPresets::list() const
{
    Listing listing;
    if (! presetFolder.isDirectory())
        return listing;

    for (const auto& entry : juce::RangedDirectoryIterator (
             presetFolder, false, juce::String ("*") + PresetFormat::fileExtension, juce::File::findFiles))
    {
        // A refused file leaves its message and does not end the listing.
        auto read = readPresetFile (entry.getFile());
        if (auto* refused = std::get_if<PresetError> (&read))
            listing.problems.push_back (refused->message);
        else
            listing.presets.push_back (std::get<Preset> (std::move (read)));
    }
    sortByName (listing.presets);
    return listing;
}

juce::File UserPresets::fileFor (std::string_view name) const
{
    // The extension is added, not exchanged: "Bass 1.5" becomes "Bass 1.5.bspreset" and keeps its
    // ".5".
    return presetFolder.getChildFile (fromUtf8 (name) + PresetFormat::fileExtension);
}

bool UserPresets::exists (std::string_view name) const
{
    return fileFor (name).existsAsFile();
}

std::optional<std::string> writePresetFile (const Preset& preset, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "the folder " + utf8 (folder.getFullPathName()) + " cannot be made";

    // Written whole beside its place, then moved over it: the old file stays until the new one is complete.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the move, as Windows will not move a file still
        // open for writing. On an early return the TemporaryFile deletes its hidden file and the
        // target stays as it was.
        juce::FileOutputStream out (temporary.getFile());
        const auto text = PresetFormat::write (preset);
        if (! out.openedOk() || ! out.write (text.data(), text.size()))
            return utf8 (target.getFileName()) + " cannot be written";
        // write may only have filled the stream's buffer; a full disk can show first when that is
        // flushed, so the status is asked after it.
        out.flush();
        if (out.getStatus().failed())
            return utf8 (target.getFileName()) + " cannot be written: " + utf8 (out.getStatus().getErrorMessage());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return utf8 (target.getFileName()) + " cannot be replaced";
    return std::nullopt;
}

std::optional<std::string> UserPresets::save (const Preset& preset, bool overwrite) const
{
    // Comes before fileFor, since the name becomes part of a path: a slash in it would lead into
    // another folder.
    if (auto problem = PresetFormat::nameProblem (preset.name))
        return problem;
    if (FactoryPresets::find (preset.name) != nullptr)
        return "„" + preset.name + "“ is the name of a factory sound";
    const auto target = fileFor (preset.name);
    if (target.exists() && ! overwrite)
        return "„" + preset.name + "“ exists already";
    return writePresetFile (preset, target);
}

std::optional<std::string> UserPresets::rename (std::string_view oldName, std::string_view newName) const
{
    if (auto problem = PresetFormat::nameProblem (newName))
        return problem;
    if (FactoryPresets::find (newName) != nullptr)
        return "„" + std::string (newName) + "“ is the name of a factory sound";

    // The name also stands inside the file, as parse uses the file name for messages only. Moving
    // the file would leave the old name in it, so the preset is read and written anew.
    const auto source = fileFor (oldName);
    auto read = readPresetFile (source);
    if (auto* refused = std::get_if<PresetError> (&read))
        return refused->message;
    const auto target = fileFor (newName);
    // A change of case alone names the same file where names ignore case.
    if (target.exists() && target != source && ! fromUtf8 (newName).equalsIgnoreCase (fromUtf8 (oldName)))
        return "„" + std::string (newName) + "“ exists already";

    auto renamed = std::get<Preset> (std::move (read));
    renamed.name = std::string (newName);
    // When both names lead to one file, deleting the source afterwards would remove what was just
    // written, so the rewrite is the whole job.
    if (target == source)
        return writePresetFile (renamed, target);
    // The new file is whole before the old one goes: a crash between them leaves both, never neither.
    if (auto problem = writePresetFile (renamed, target))
        return problem;
    // If this fails, the preset stays under both names and the message says which file is left
    // over.
    if (! source.deleteFile())
        return utf8 (source.getFileName()) + " cannot be removed";
    return std::nullopt;
}

std::optional<std::string> UserPresets::remove (std::string_view name) const
{
    const auto file = fileFor (name);
    // deleteFile reports success for a file that is not there, so a missing preset has to be
    // caught first.
    if (! file.existsAsFile())
        return "„" + std::string (name) + "“ does not exist";
    if (! file.deleteFile())
        return utf8 (file.getFileName()) + " cannot be removed";
    return std::nullopt;
}
} // namespace borstenspiel
