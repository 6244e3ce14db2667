// What the Windows installer leaves on a machine, read back through Windows' own functions in the 64-bit
// locations: after its silent run, and after the silent uninstall. BORSTENSPIEL_INSTALLATION names the state the
// machine is in ("installed", "removed", or "removed-with-settings" when the uninstaller was asked to remove the
// user's settings too); without it these tests are skipped, as they need the installer to have run first.

#include "support/Deliverables.h"
#include "support/FileTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
juce::String installationState()
{
    return juce::SystemStats::getEnvironmentVariable ("BORSTENSPIEL_INSTALLATION", {});
}

#define SKIP_UNLESS_MACHINE_IS(condition)                                                                              \
    if (! (condition))                                                                                                 \
    GTEST_SKIP() << "BORSTENSPIEL_INSTALLATION is \"" << installationState() << "\""

juce::File knownFolder (REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    juce::File folder;
    if (SUCCEEDED (SHGetKnownFolderPath (id, 0, nullptr, &path)))
        folder = juce::File (juce::String (path));
    CoTaskMemFree (path);
    return folder;
}

// Where the installer puts things, by Windows' own names for the folders.
struct Places
{
    juce::File makerFolder = knownFolder (FOLDERID_ProgramFiles).getChildFile ("Velmor Soft");
    juce::File programFolder = makerFolder.getChildFile ("Borstenspiel");
    juce::File program = programFolder.getChildFile ("Borstenspiel.exe");
    juce::File uninstaller = programFolder.getChildFile ("Uninstall.exe");
    juce::File vst3Folder = knownFolder (FOLDERID_ProgramFilesCommon).getChildFile ("VST3");
    juce::File bundle = vst3Folder.getChildFile ("Borstenspiel.vst3");
    juce::File clapFolder = knownFolder (FOLDERID_ProgramFilesCommon).getChildFile ("CLAP");
    juce::File clap = clapFolder.getChildFile ("Borstenspiel.clap");
    juce::File shortcut = knownFolder (FOLDERID_CommonPrograms).getChildFile ("Borstenspiel.lnk");
    juce::File settingsFolder = knownFolder (FOLDERID_RoamingAppData).getChildFile ("Borstenspiel");
};

constexpr const wchar_t* uninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Borstenspiel";

// A registry key of the local machine, opened for reading in one of its two views (64-bit or 32-bit).
class RegistryKey
{
public:
    RegistryKey (const wchar_t* path, REGSAM view)
    {
        if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
            key = nullptr;
    }

    ~RegistryKey()
    {
        if (key != nullptr)
            RegCloseKey (key);
    }

    bool exists() const { return key != nullptr; }

    std::optional<juce::String> text (const wchar_t* name) const
    {
        wchar_t value[1024] = {};
        DWORD type = 0, bytes = sizeof (value) - sizeof (wchar_t);
        if (key == nullptr || RegQueryValueExW (key, name, nullptr, &type, (LPBYTE) value, &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        return juce::String (value);
    }

    std::optional<DWORD> number (const wchar_t* name) const
    {
        DWORD value = 0, type = 0, bytes = sizeof (value);
        if (key == nullptr || RegQueryValueExW (key, name, nullptr, &type, (LPBYTE) &value, &bytes) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }

private:
    HKEY key = nullptr;
};

// The program a shortcut starts, as the shell reads it.
juce::String shortcutTarget (const juce::File& link)
{
    CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED); // already done by the framework on this thread, or now
    juce::String target;
    IShellLinkW* shellLink = nullptr;
    if (SUCCEEDED (CoCreateInstance (CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**> (&shellLink))))
    {
        IPersistFile* file = nullptr;
        if (SUCCEEDED (shellLink->QueryInterface (IID_IPersistFile, reinterpret_cast<void**> (&file))))
        {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED (file->Load (link.getFullPathName().toWideCharPointer(), STGM_READ)) &&
                SUCCEEDED (shellLink->GetPath (path, MAX_PATH, nullptr, SLGP_RAWPATH)))
                target = path;
            file->Release();
        }
        shellLink->Release();
    }
    return target;
}

juce::int64 totalSizeOf (const juce::File& folder)
{
    juce::int64 bytes = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        bytes += file.getSize();
    return bytes;
}
} // namespace

TEST (WindowsInstallation, PutsTheProgramAndThePlugInAsBuiltWhereStatedAndNothingElse)
{
    SKIP_UNLESS_MACHINE_IS (installationState() == "installed");
    const Places places;

    EXPECT_EQ (FileTree::relativePaths (places.programFolder).joinIntoString (" "),
               "Borstenspiel.exe CREDITS.txt LICENSE.txt Uninstall.exe");
    EXPECT_TRUE (places.program.hasIdenticalContentTo (Deliverables::builtStandaloneProgram()));
    const auto licence = places.programFolder.getChildFile ("LICENSE.txt").loadFileAsString();
    EXPECT_TRUE (licence.trimStart().startsWith ("GNU GENERAL PUBLIC LICENSE\r\n"));
    EXPECT_TRUE (licence.contains ("Version 3, 29 June 2007"));

    // The bundle exactly as built: a second installation over the first leaves nothing of the first behind.
    const auto built = Deliverables::builtVst3Bundle();
    EXPECT_EQ (FileTree::relativePaths (places.bundle).joinIntoString (" "),
               FileTree::relativePaths (built).joinIntoString (" "));
    EXPECT_TRUE (FileTree::differingFiles (built, places.bundle).isEmpty())
        << FileTree::differingFiles (built, places.bundle).joinIntoString (", ");

    // The CLAP plug-in as built, alone in its folder (the tests load it from there: BORSTENSPIEL_CLAP_FILE).
    EXPECT_EQ (FileTree::relativePaths (places.clapFolder).joinIntoString (" "), "Borstenspiel.clap");
    EXPECT_TRUE (places.clap.hasIdenticalContentTo (juce::File (BORSTENSPIEL_CLAP_MODULE)));

    // Explorer shows the bundle's own icon only in a folder marked as a system one, with desktop.ini hidden.
    const auto folderAttributes = GetFileAttributesW (places.bundle.getFullPathName().toWideCharPointer());
    const auto iniAttributes =
        GetFileAttributesW (places.bundle.getChildFile ("desktop.ini").getFullPathName().toWideCharPointer());
    ASSERT_NE (folderAttributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE (iniAttributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE (folderAttributes & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ (iniAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
               (DWORD) (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    EXPECT_TRUE (shortcutTarget (places.shortcut).equalsIgnoreCase (places.program.getFullPathName()))
        << places.shortcut.getFullPathName() << " -> " << shortcutTarget (places.shortcut);
}

TEST (WindowsInstallation, RegistersItsUninstallerWithWindowsInThe64BitView)
{
    SKIP_UNLESS_MACHINE_IS (installationState() == "installed");
    const Places places;
    const RegistryKey entry (uninstallKey, KEY_WOW64_64KEY);
    ASSERT_TRUE (entry.exists());
    EXPECT_FALSE (RegistryKey (uninstallKey, KEY_WOW64_32KEY).exists());

    const auto quoted = places.uninstaller.getFullPathName().quoted();
    const std::pair<const wchar_t*, juce::String> texts[] = {
        { L"DisplayName", "Borstenspiel" },
        { L"Publisher", "Velmor Soft" },
        { L"DisplayVersion", "1.0.0" },
        { L"DisplayIcon", places.program.getFullPathName() + ",0" },
        { L"InstallLocation", places.programFolder.getFullPathName() },
        { L"UninstallString", quoted },
        { L"QuietUninstallString", quoted + " /S" },
        { L"URLInfoAbout", BORSTENSPIEL_WEBSITE },
    };
    for (const auto& [name, expected] : texts)
        EXPECT_EQ (entry.text (name).value_or ("(missing)"), expected) << juce::String (name);

    EXPECT_EQ (entry.number (L"NoModify").value_or (0), 1u);
    EXPECT_EQ (entry.number (L"NoRepair").value_or (0), 1u);
    // In KiB, as Windows' list of programs reads it: what the program folder, the bundle and the CLAP file hold.
    const auto installedKiB =
        (totalSizeOf (places.programFolder) + totalSizeOf (places.bundle) + places.clap.getSize()) / 1024;
    EXPECT_NEAR ((double) entry.number (L"EstimatedSize").value_or (0), (double) installedKiB, 4.0);
}

TEST (WindowsInstallation, PutsThePlugInWhereHostsLookForVst3PlugIns)
{
    SKIP_UNLESS_MACHINE_IS (installationState() == "installed");
    const Places places;
    juce::VST3PluginFormat format;
    const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
    juce::StringArray ours;
    for (const auto& identifier : found)
        if (identifier.containsIgnoreCase ("Borstenspiel"))
            ours.add (identifier);
    ASSERT_EQ (ours.size(), 1) << found.joinIntoString ("\n");
    EXPECT_TRUE (juce::File (ours[0]).isAChildOf (places.bundle)) << ours[0];
}

TEST (WindowsUninstallation, LeavesNoFileShortcutOrKeyOfItsOwn)
{
    SKIP_UNLESS_MACHINE_IS (installationState().startsWith ("removed"));
    const Places places;
    // The CLAP folder held only our plug-in, so it goes with it.
    for (const auto& left :
         { places.programFolder, places.makerFolder, places.bundle, places.clap, places.clapFolder, places.shortcut })
        EXPECT_FALSE (left.exists()) << left.getFullPathName();
    EXPECT_FALSE (RegistryKey (uninstallKey, KEY_WOW64_64KEY).exists());
    EXPECT_FALSE (RegistryKey (uninstallKey, KEY_WOW64_32KEY).exists());
    // The folder all VST3 plug-ins share stays.
    EXPECT_TRUE (places.vst3Folder.isDirectory());
}

TEST (WindowsUninstallation, KeepsTheUsersSettingsUnlessAskedToRemoveThem)
{
    SKIP_UNLESS_MACHINE_IS (installationState().startsWith ("removed"));
    // The standalone program saved them when it ran from the installed location before the removal.
    const auto settings = Places().settingsFolder.getChildFile ("Borstenspiel.settings");
    if (installationState() == "removed-with-settings")
        EXPECT_FALSE (settings.getParentDirectory().exists());
    else
        EXPECT_TRUE (settings.existsAsFile());
}
