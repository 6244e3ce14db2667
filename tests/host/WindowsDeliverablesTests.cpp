// The Windows deliverables as Windows itself reads them: the binaries' and the installer's version block, icons
// and manifest through the resource functions Explorer and the loader use, the portable archive unpacked as a
// user does, and the standalone program started, left running and closed as a user does.

#include "support/Deliverables.h"
#include "support/FileTree.h"
#include "support/ScreenCapture.h"
#include "support/TopLevelWindows.h"
#include "support/WindowsResources.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
using namespace WindowsResources;

// Ties each built file to the values that depend on its kind. The program is an application with
// manifest resource 1, while both plug-ins are libraries with manifest resource 2. The name serves
// only to label failures.
struct Binary
{
    const char* name;
    juce::File file;
    DWORD fileType;
    WORD manifestId;
};

// Both tests that loop over the binaries take their rows from here, so a binary added to this list
// gets the version, icon and manifest checks together.
std::vector<Binary> allBinaries()
{
    return { { "program", Deliverables::standaloneProgram(), VFT_APP, 1 },
             { "plug-in", Deliverables::vst3Module(), VFT_DLL, 2 },
             { "CLAP plug-in", Deliverables::clapFile(), VFT_DLL, 2 } };
}
} // namespace

TEST (WindowsResources, AllBinariesCarryTheVersionBlockOfVelmorSoftsBorstenspiel100InUsEnglish)
{
    for (const auto& binary : allBinaries())
    {
        // Adds the binary's name to any failure in this pass of the loop. A failed ASSERT still
        // ends the whole test, so the binaries after it in the list go unchecked in that run.
        SCOPED_TRACE (binary.name);
        const VersionBlock version (binary.file);
        ASSERT_TRUE (version.exists());

        // The lone backslash asks for the root block, which holds the numeric version fields apart
        // from the text entries read further down.
        const auto* fixed = version.query<VS_FIXEDFILEINFO> (L"\\");
        ASSERT_NE (fixed, nullptr);
        EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
        // MAKELONG takes the low word first, so (0, 1) gives 0x00010000: major version 1 in the
        // high word, minor 0 in the low. Version 1.2 would be MAKELONG (2, 1). These numbers and
        // the version texts below have to change together.
        EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) MAKELONG (0, 1)); // 1.0
        EXPECT_EQ (fixed->dwFileVersionLS, 0u);                      // .0.0
        EXPECT_EQ (fixed->dwProductVersionMS, (DWORD) MAKELONG (0, 1));
        EXPECT_EQ (fixed->dwProductVersionLS, 0u);
        EXPECT_EQ (fixed->dwFileType, binary.fileType);

        // The entry is a pair of words, the language first (0x0409, US English) and then the code
        // page (1252, Windows Latin). The query returns a pointer to the pair, hence the
        // dereference before the index.
        const auto* translation = version.query<WORD[2]> (L"\\VarFileInfo\\Translation");
        ASSERT_NE (translation, nullptr);
        EXPECT_EQ ((*translation)[0], 0x0409);
        EXPECT_EQ ((*translation)[1], 1252);

        EXPECT_EQ (version.text ("CompanyName"), "Velmor Soft");
        EXPECT_EQ (version.text ("FileDescription"), "Borstenspiel");
        EXPECT_EQ (version.text ("FileVersion"), "1.0.0");
        EXPECT_EQ (version.text ("ProductName"), "Borstenspiel");
        EXPECT_EQ (version.text ("ProductVersion"), "1.0.0");
    }
}

TEST (WindowsResources, AllBinariesCarryTwoBadgeIconGroupsAndTheStandardManifest)
{
    for (const auto& binary : allBinaries())
    {
        SCOPED_TRACE (binary.name);
        const ResourceFile file (binary.file);
        ASSERT_TRUE (file.isOpen());

        const auto groups = file.namesOf (iconGroupType);
        ASSERT_EQ (groups.size(), 2u);
        for (const auto& group : groups)
        {
            const auto images = imagesOfIconGroup (file, group);
            // Exactly four images must be there before the fixed indexes 0 to 3 below may be used.
            ASSERT_EQ (images.size(), 4u);
            for (size_t i = 0; i < 3; ++i)
            {
                // The first three images run in rising order: i = 0, 1, 2 gives 16, 32 and 48
                // pixels. The order within the group is thus part of the check.
                EXPECT_EQ (images[i].size, (int) (16 * (i + 1)));
                EXPECT_EQ (images[i].bitCount, 32);
                EXPECT_FALSE (images[i].isPng);
            }
            EXPECT_EQ (images[3].size, 256);
            EXPECT_TRUE (images[3].isPng);
        }

        // Program manifests are resource 1, library manifests resource 2; each binary has its own kind only.
        const auto manifest = file.resource (MAKEINTRESOURCEW (binary.manifestId), manifestType).toString();
        // This is a plain text search, not XML parsing, so the quotes, the spacing and, in the
        // next check, the order of the attributes must match exactly.
        EXPECT_TRUE (manifest.contains ("level=\"asInvoker\"")) << manifest;
        EXPECT_TRUE (manifest.contains ("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"")) << manifest;
        EXPECT_EQ (file.namesOf (manifestType).size(), 1u);
    }
}

TEST (WindowsResources, TheInstallerCarriesTheVersionBlockAndTheBadgeAndAsksForAdministratorRights)
{
    const juce::File installer (BORSTENSPIEL_INSTALLER);
    const VersionBlock version (installer);
    ASSERT_TRUE (version.exists());
    const auto* fixed = version.query<VS_FIXEDFILEINFO> (L"\\");
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) MAKELONG (0, 1)); // 1.0
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);                      // .0.0
    EXPECT_EQ (fixed->dwProductVersionMS, (DWORD) MAKELONG (0, 1));
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);
    EXPECT_EQ (version.text ("CompanyName"), "Velmor Soft");
    EXPECT_EQ (version.text ("ProductName"), "Borstenspiel");
    EXPECT_EQ (version.text ("ProductVersion"), "1.0.0");
    EXPECT_EQ (version.text ("FileVersion"), "1.0.0");

    // It asks Windows for an administrator's rights, as it installs for all users (Wine grants them unasked).
    const ResourceFile file (installer), program (Deliverables::builtStandaloneProgram());
    ASSERT_TRUE (file.isOpen());
    // The installer is itself a program, so its manifest is looked up as resource 1, like the
    // standalone program's.
    const auto manifest = file.resource (MAKEINTRESOURCEW (1), manifestType).toString();
    EXPECT_TRUE (manifest.contains ("level=\"requireAdministrator\"")) << manifest;

    // Its icon is the program's: the same images, byte for byte.
    const auto groups = file.namesOf (iconGroupType);
    ASSERT_EQ (groups.size(), 1u);
    const auto images = imagesOfIconGroup (file, groups[0]);
    // The program has two icon groups and the installer one; the comparison uses the program's
    // first. If there were no group, at() would throw and fail the test instead of reading past
    // the end.
    const auto badge = imagesOfIconGroup (program, program.namesOf (iconGroupType).at (0));
    // Equal counts are required first, because the loop uses one index for both lists.
    ASSERT_EQ (images.size(), badge.size());
    for (size_t i = 0; i < badge.size(); ++i)
    {
        EXPECT_EQ (images[i].size, badge[i].size);
        EXPECT_TRUE (images[i].data == badge[i].data) << "image " << i;
    }
}

TEST (PortableArchive, HoldsTheBundleAndTheProgramAsBuiltWithTheirTextsAndHostsLoadThePlugInFromIt)
{
    juce::ZipFile archive (juce::File (BORSTENSPIEL_PORTABLE_ARCHIVE));
    // An archive that is missing or unreadable shows up as one without entries, so the test stops
    // here before unpacking.
    ASSERT_GT (archive.getNumEntries(), 0);
    // A name not yet taken keeps files from an earlier run out of the folder, which the count of
    // its children and the list of paths below rely on.
    const auto unpacked =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("borstenspiel-zip", {});
    ASSERT_TRUE (archive.uncompressTo (unpacked).wasOk());

    // One folder named like the archive, so that unpacking puts nothing loose.
    const auto folder = unpacked.getChildFile ("Borstenspiel-1.0.0-windows-x64");
    EXPECT_EQ (unpacked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    const auto built = Deliverables::builtVst3Bundle();
    juce::StringArray expected { "Borstenspiel.clap", "Borstenspiel.exe", "CREDITS.txt", "LICENSE.txt", "README.txt" };
    for (const auto& path : FileTree::relativePaths (built))
        expected.add ("Borstenspiel.vst3/" + path);
    // Both lists are compared as one joined string, so order matters as much as content; a failure
    // then prints both lists in full.
    expected.sort (true);
    EXPECT_EQ (FileTree::relativePaths (folder).joinIntoString (" "), expected.joinIntoString (" "));
    EXPECT_TRUE (FileTree::differingFiles (built, folder.getChildFile ("Borstenspiel.vst3")).isEmpty());
    EXPECT_TRUE (
        folder.getChildFile ("Borstenspiel.exe").hasIdenticalContentTo (Deliverables::builtStandaloneProgram()));
    EXPECT_TRUE (
        folder.getChildFile ("Borstenspiel.clap").hasIdenticalContentTo (juce::File (BORSTENSPIEL_CLAP_MODULE)));

    // Texts for Notepad: Windows line ends only, the read-me naming the version and where the bundle goes.
    for (const auto* name : { "README.txt", "LICENSE.txt", "CREDITS.txt" })
    {
        const auto text = folder.getChildFile (name).loadFileAsString();
        // Every complete CR LF pair is removed first, so any CR or LF still found stood alone. For
        // example, "a\r\nb\n" becomes "ab\n" and gives 2 instead of -1.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << name;
        // A text without any line end would pass the check above, so at least one pair is required
        // as well.
        EXPECT_TRUE (text.contains ("\r\n")) << name;
    }
    const auto readMe = folder.getChildFile ("README.txt").loadFileAsString();
    EXPECT_TRUE (readMe.startsWith ("Borstenspiel 1.0.0 for 64-bit Windows, by Velmor Soft")) << readMe;
    EXPECT_TRUE (readMe.contains ("C:\\Program Files\\Common Files\\VST3")) << readMe;
    EXPECT_TRUE (readMe.contains ("C:\\Program Files\\Common Files\\CLAP")) << readMe;

    // Copied by hand, the bundle loads in a host as installed.
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        const auto module = folder.getChildFile ("Borstenspiel.vst3/Contents/x86_64-win/Borstenspiel.vst3");
        // The scan is given the module inside the bundle, not the bundle folder. The descriptions
        // it adds belong to the array, and exactly one is needed before found[0] is read.
        format.findAllTypesForFile (found, module.getFullPathName());
        ASSERT_EQ (found.size(), 1);
        EXPECT_EQ (found[0]->name, "Borstenspiel");
        EXPECT_EQ (found[0]->manufacturerName, "Velmor Soft");
        EXPECT_TRUE (found[0]->isInstrument);
    }
    unpacked.deleteRecursively();
}

TEST (StandaloneProgramOnWindows, StartsShowsItsWindowStaysUpTenSecondsAndQuitsCleanlyWithItsSettingsSaved)
{
    // Where the program keeps its settings on Windows: a folder named after it in the user's application data.
    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Borstenspiel")
                                  .getChildFile ("Borstenspiel.settings");
    // With the old file gone, finding one at the end proves that this run wrote it. This is the
    // settings file of the account that runs the test.
    settingsFile.deleteFile();

    juce::ChildProcess program;
    // The path is quoted because it goes in as a command line, where a space would otherwise split
    // it. The 0 asks for none of the program's output.
    ASSERT_TRUE (program.start (Deliverables::standaloneProgram().getFullPathName().quoted(), 0));

    const auto frame = TopLevelWindows::waitFor ("Borstenspiel", 60000);
    ASSERT_TRUE (frame.has_value());

    // Up for ten seconds, with no crash report from Wine's debugger ("Program Error").
    for (int second = 0; second < 10; ++second)
    {
        // Sleeping comes before the checks, so the tenth round looks at the program after at least
        // ten seconds.
        std::this_thread::sleep_for (std::chrono::seconds (1));
        ASSERT_TRUE (program.isRunning()) << "after " << second << " s";
        ASSERT_TRUE (TopLevelWindows::waitFor ("Borstenspiel", 0).has_value()) << "after " << second << " s";
        ASSERT_FALSE (TopLevelWindows::waitFor ("Program Error", 0).has_value()) << "after " << second << " s";
    }

    // What a user sees: the instrument's window drawn, not an empty frame.
    const auto shown = *TopLevelWindows::waitFor ("Borstenspiel", 0);
    const auto screenshot = ScreenCapture::of (shown);
    // JUCE's file stream appends to an existing file, so an old picture must go first or the new
    // one would be written behind it.
    juce::File (BORSTENSPIEL_SCREENSHOT_FILE).deleteFile();
    {
        juce::FileOutputStream out ((juce::File (BORSTENSPIEL_SCREENSHOT_FILE)));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (screenshot, out));
    }
    EXPECT_GE (shown.width, 980);
    EXPECT_GE (shown.height, 680);
    // A blank or evenly filled window has few colours; at least 201 different ones are taken as a
    // sign that the interface was drawn.
    EXPECT_GT (ScreenCapture::distinctColoursIn (screenshot), 200);

    // Closed with its window's close button, the program ends cleanly and leaves its settings behind.
    for (int attempt = 0; attempt < 15 && program.isRunning(); ++attempt)
    {
        // The request is repeated while the program runs, up to 15 times with a wait of up to 2
        // seconds each, about 30 seconds in all. Its result is not needed, since the loop
        // condition decides whether to go on.
        TopLevelWindows::askToClose ("Borstenspiel");
        program.waitForProcessToFinish (2000);
    }
    // The exit code means something only once the process has ended, so this must hold before it
    // is read.
    ASSERT_FALSE (program.isRunning());
    EXPECT_EQ (program.getExitCode(), 0u);

    ASSERT_TRUE (settingsFile.existsAsFile());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The file is read on construction, so this comes after the program has ended. Nothing is set
    // here, so nothing is written back.
    juce::PropertiesFile settings (settingsFile, options);
    // Only the presence of these keys is checked, not their values.
    for (const char* key : { "windowX", "windowY", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE (settings.containsKey (key)) << key << "\n" << settingsFile.loadFileAsString();
}
