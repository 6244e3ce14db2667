// The Windows deliverables as Windows itself reads them: their version block, icons and manifest through the
// resource functions Explorer and the loader use, and the standalone program started, left running and
// closed as a user does.

#include "support/Deliverables.h"
#include "support/ScreenCapture.h"
#include "support/TopLevelWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// The resource types as the wide-character functions take them.
const LPCWSTR iconGroupType = MAKEINTRESOURCEW ((ULONG_PTR) RT_GROUP_ICON);
const LPCWSTR iconType = MAKEINTRESOURCEW ((ULONG_PTR) RT_ICON);
const LPCWSTR manifestType = MAKEINTRESOURCEW ((ULONG_PTR) RT_MANIFEST);

// A binary's version resource, read with the version functions.
class VersionBlock
{
public:
    explicit VersionBlock (const juce::File& binary)
    {
        const auto path = binary.getFullPathName();
        DWORD ignored = 0;
        data.resize (GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored));
        if (! data.empty() && GetFileVersionInfoW (path.toWideCharPointer(), 0, (DWORD) data.size(), data.data()) == 0)
            data.clear();
    }

    bool exists() const { return ! data.empty(); }

    template<typename Value>
    const Value* query (const wchar_t* path) const
    {
        return static_cast<const Value*> (find (path, sizeof (Value)));
    }

    juce::String text (const juce::String& name) const
    {
        const auto* value = find (("\\StringFileInfo\\040904E4\\" + name).toWideCharPointer(), 0);
        return value != nullptr ? juce::String (static_cast<const wchar_t*> (value)) : "(missing)";
    }

private:
    // The value at a path in the block, if it is there and at least the given number of bytes long.
    const void* find (const wchar_t* path, size_t minimumLength) const
    {
        void* value = nullptr;
        UINT length = 0;
        if (data.empty() || VerQueryValueW (data.data(), path, &value, &length) == 0 || length < minimumLength)
            return nullptr;
        return value;
    }

    std::vector<BYTE> data;
};

// A binary opened for its resources only, as Explorer opens it to show its icon.
class ResourceFile
{
public:
    explicit ResourceFile (const juce::File& binary)
        : module (LoadLibraryExW (binary.getFullPathName().toWideCharPointer(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }

    ~ResourceFile()
    {
        if (module != nullptr)
            FreeLibrary (module);
    }

    bool isOpen() const { return module != nullptr; }

    juce::MemoryBlock resource (LPCWSTR name, LPCWSTR type) const
    {
        const auto found = FindResourceW (module, name, type);
        if (found == nullptr)
            return {};
        const auto loaded = LoadResource (module, found);
        return { LockResource (loaded), (size_t) SizeofResource (module, found) };
    }

    std::vector<std::wstring> namesOf (LPCWSTR type) const
    {
        std::vector<std::wstring> names;
        EnumResourceNamesW (
            module, type,
            [] (HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) -> BOOL
            {
                auto& into = *reinterpret_cast<std::vector<std::wstring>*> (list);
                into.push_back (IS_INTRESOURCE (name) ? L"#" + std::to_wstring ((size_t) name) : std::wstring (name));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR> (&names));
        return names;
    }

private:
    HMODULE module;
};

#pragma pack(push, 2)
struct IconGroupEntry
{
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

struct IconImage
{
    int size;
    int bitCount;
    bool isPng;
};

std::vector<IconImage> imagesOfIconGroup (const ResourceFile& file, const std::wstring& group)
{
    std::vector<IconImage> images;
    const auto directory = file.resource (group.c_str(), iconGroupType);
    if (directory.getSize() < 6)
        return images;
    const auto* words = static_cast<const WORD*> (directory.getData());
    const auto count = (size_t) words[2];
    if (directory.getSize() < 6 + count * sizeof (IconGroupEntry))
        return images;
    const auto* entries = reinterpret_cast<const IconGroupEntry*> (static_cast<const char*> (directory.getData()) + 6);
    for (size_t i = 0; i < count; ++i)
    {
        const auto image = file.resource (MAKEINTRESOURCEW (entries[i].id), iconType);
        const auto isPng = image.getSize() > 8 && std::memcmp (image.getData(), "\x89PNG\r\n\x1a\n", 8) == 0;
        images.push_back (
            IconImage { entries[i].width == 0 ? 256 : (int) entries[i].width, (int) entries[i].bitCount, isPng });
    }
    return images;
}

struct Binary
{
    const char* name;
    juce::File file;
    DWORD fileType;
    WORD manifestId;
};

std::vector<Binary> bothBinaries()
{
    return { { "program", Deliverables::standaloneProgram(), VFT_APP, 1 },
             { "plug-in", Deliverables::vst3Module(), VFT_DLL, 2 } };
}
} // namespace

TEST (WindowsResources, BothBinariesCarryTheVersionBlockOfVelmorSoftsBorstenspiel100InUsEnglish)
{
    for (const auto& binary : bothBinaries())
    {
        SCOPED_TRACE (binary.name);
        const VersionBlock version (binary.file);
        ASSERT_TRUE (version.exists());

        const auto* fixed = version.query<VS_FIXEDFILEINFO> (L"\\");
        ASSERT_NE (fixed, nullptr);
        EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) MAKELONG (0, 1)); // 1.0
        EXPECT_EQ (fixed->dwFileVersionLS, 0u);                      // .0.0
        EXPECT_EQ (fixed->dwProductVersionMS, (DWORD) MAKELONG (0, 1));
        EXPECT_EQ (fixed->dwProductVersionLS, 0u);
        EXPECT_EQ (fixed->dwFileType, binary.fileType);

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

TEST (WindowsResources, BothBinariesCarryTwoBadgeIconGroupsAndTheStandardManifest)
{
    for (const auto& binary : bothBinaries())
    {
        SCOPED_TRACE (binary.name);
        const ResourceFile file (binary.file);
        ASSERT_TRUE (file.isOpen());

        const auto groups = file.namesOf (iconGroupType);
        ASSERT_EQ (groups.size(), 2u);
        for (const auto& group : groups)
        {
            const auto images = imagesOfIconGroup (file, group);
            ASSERT_EQ (images.size(), 4u);
            for (size_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ (images[i].size, (int) (16 * (i + 1)));
                EXPECT_EQ (images[i].bitCount, 32);
                EXPECT_FALSE (images[i].isPng);
            }
            EXPECT_EQ (images[3].size, 256);
            EXPECT_TRUE (images[3].isPng);
        }

        // Program manifests are resource 1, library manifests resource 2; each binary has its own kind only.
        const auto manifest = file.resource (MAKEINTRESOURCEW (binary.manifestId), manifestType).toString();
        EXPECT_TRUE (manifest.contains ("level=\"asInvoker\"")) << manifest;
        EXPECT_TRUE (manifest.contains ("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"")) << manifest;
        EXPECT_EQ (file.namesOf (manifestType).size(), 1u);
    }
}

TEST (StandaloneProgramOnWindows, StartsShowsItsWindowStaysUpTenSecondsAndQuitsCleanlyWithItsSettingsSaved)
{
    // Where the program keeps its settings on Windows: a folder named after it in the user's application data.
    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                  .getChildFile ("Borstenspiel")
                                  .getChildFile ("Borstenspiel.settings");
    settingsFile.deleteFile();

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (Deliverables::standaloneProgram().getFullPathName().quoted(), 0));

    const auto frame = TopLevelWindows::waitFor ("Borstenspiel", 60000);
    ASSERT_TRUE (frame.has_value());

    // Up for ten seconds, with no crash report from Wine's debugger ("Program Error").
    for (int second = 0; second < 10; ++second)
    {
        std::this_thread::sleep_for (std::chrono::seconds (1));
        ASSERT_TRUE (program.isRunning()) << "after " << second << " s";
        ASSERT_TRUE (TopLevelWindows::waitFor ("Borstenspiel", 0).has_value()) << "after " << second << " s";
        ASSERT_FALSE (TopLevelWindows::waitFor ("Program Error", 0).has_value()) << "after " << second << " s";
    }

    // What a user sees: the instrument's window drawn, not an empty frame.
    const auto shown = *TopLevelWindows::waitFor ("Borstenspiel", 0);
    const auto screenshot = ScreenCapture::of (shown);
    juce::File (BORSTENSPIEL_SCREENSHOT_FILE).deleteFile();
    {
        juce::FileOutputStream out ((juce::File (BORSTENSPIEL_SCREENSHOT_FILE)));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (screenshot, out));
    }
    EXPECT_GE (shown.width, 980);
    EXPECT_GE (shown.height, 680);
    EXPECT_GT (ScreenCapture::distinctColoursIn (screenshot), 200);

    // Closed with its window's close button, the program ends cleanly and leaves its settings behind.
    for (int attempt = 0; attempt < 15 && program.isRunning(); ++attempt)
    {
        TopLevelWindows::askToClose ("Borstenspiel");
        program.waitForProcessToFinish (2000);
    }
    ASSERT_FALSE (program.isRunning());
    EXPECT_EQ (program.getExitCode(), 0u);

    ASSERT_TRUE (settingsFile.existsAsFile());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (settingsFile, options);
    for (const char* key : { "windowX", "windowY", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE (settings.containsKey (key)) << key << "\n" << settingsFile.loadFileAsString();
}
