// The VST3 module read as a host reads it before anything is instantiated: its exports and its factory.

#include "support/Deliverables.h"

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
#include "support/Program.h"
#endif

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Steinberg;

namespace
{
using Bytes = std::array<uint8_t, 16>;
using Words = std::array<uint32_t, 4>;

constexpr uint32_t fourCharacters (const char (&text)[5])
{
    return (uint32_t) text[0] << 24 | (uint32_t) text[1] << 16 | (uint32_t) text[2] << 8 | (uint32_t) text[3];
}

// The class identifiers: four words, the last two the maker's and the plug-in's codes.
constexpr Words componentWords { 0xABCDEF01, 0x9182FAEB, fourCharacters ("Vlmr"), fourCharacters ("Brsp") };
constexpr Words controllerWords { 0xABCDEF01, 0x1234ABCD, fourCharacters ("Vlmr"), fourCharacters ("Brsp") };

// The same in the 16-byte form Windows hosts store (the COM layout): first word and the two halves of the
// second little-endian, the rest as written.
constexpr Bytes componentComBytes { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                    0x56, 0x6C, 0x6D, 0x72, 0x42, 0x72, 0x73, 0x70 };
constexpr Bytes controllerComBytes { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                     0x56, 0x6C, 0x6D, 0x72, 0x42, 0x72, 0x73, 0x70 };

Bytes bytesOf (const TUID id)
{
    Bytes bytes {};
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = (uint8_t) id[i];
    return bytes;
}

uint32_t bigEndianAt (const Bytes& b, size_t i)
{
    return (uint32_t) b[i] << 24 | (uint32_t) b[i + 1] << 16 | (uint32_t) b[i + 2] << 8 | b[i + 3];
}

Bytes comLayoutOf (const Words& w)
{
    return { (uint8_t) w[0],         (uint8_t) (w[0] >> 8),  (uint8_t) (w[0] >> 16), (uint8_t) (w[0] >> 24),
             (uint8_t) (w[1] >> 16), (uint8_t) (w[1] >> 24), (uint8_t) w[1],         (uint8_t) (w[1] >> 8),
             (uint8_t) (w[2] >> 24), (uint8_t) (w[2] >> 16), (uint8_t) (w[2] >> 8),  (uint8_t) w[2],
             (uint8_t) (w[3] >> 24), (uint8_t) (w[3] >> 16), (uint8_t) (w[3] >> 8),  (uint8_t) w[3] };
}

// The words of a class ID as this platform's interfaces lay them out.
Words wordsOf (const TUID id)
{
    const auto b = bytesOf (id);
#if COM_COMPATIBLE
    return { (uint32_t) b[0] | (uint32_t) b[1] << 8 | (uint32_t) b[2] << 16 | (uint32_t) b[3] << 24,
             (uint32_t) b[4] << 16 | (uint32_t) b[5] << 24 | (uint32_t) b[6] | (uint32_t) b[7] << 8, bigEndianAt (b, 8),
             bigEndianAt (b, 12) };
#else
    return { bigEndianAt (b, 0), bigEndianAt (b, 4), bigEndianAt (b, 8), bigEndianAt (b, 12) };
#endif
}

// This platform's bytes for a class ID: the COM layout on Windows, all four words big-endian elsewhere.
Bytes platformBytesOf (const Words& w)
{
#if COM_COMPATIBLE
    return comLayoutOf (w);
#else
    Bytes bytes {};
    for (size_t word = 0; word < 4; ++word)
        for (size_t i = 0; i < 4; ++i)
            bytes[word * 4 + i] = (uint8_t) (w[word] >> (24 - 8 * i));
    return bytes;
#endif
}

// The module's binary format and entry points differ by platform: a DLL entered through InitDll on Windows,
// a shared object entered through ModuleEntry elsewhere.
#if JUCE_WINDOWS
constexpr const char* binaryName = "Borstenspiel.vst3";
constexpr const char* architectureFolder = "x86_64-win";
const std::vector<std::string> entryPoints { "ExitDll", "GetPluginFactory", "InitDll" };
constexpr const char* otherPlatformsEntry = "ModuleEntry";

void* openLibrary (const juce::File& file)
{
    return LoadLibraryW (file.getFullPathName().toWideCharPointer());
}

void* symbolIn (void* library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
}

void closeLibrary (void* library)
{
    FreeLibrary (static_cast<HMODULE> (library));
}

juce::String lastLoadError()
{
    return "Windows error " + juce::String ((int) GetLastError());
}
#else
constexpr const char* binaryName = "Borstenspiel.so";
constexpr const char* architectureFolder = "x86_64-linux";
const std::vector<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
constexpr const char* otherPlatformsEntry = "InitDll";

void* openLibrary (const juce::File& file)
{
    return dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
}

void* symbolIn (void* library, const char* name)
{
    return dlsym (library, name);
}

void closeLibrary (void* library)
{
    dlclose (library);
}

juce::String lastLoadError()
{
    return dlerror();
}
#endif

// The module opened as a host opens it: loaded, entered, its factory taken; all undone at the end.
class OpenedModule
{
public:
    OpenedModule()
    {
        handle = openLibrary (Deliverables::vst3Module());
        if (handle == nullptr)
            return;
#if JUCE_WINDOWS
        auto* initDll = reinterpret_cast<bool (*)()> (symbolIn (handle, "InitDll"));
        enter = reinterpret_cast<const void*> (initDll);
        leave = reinterpret_cast<bool (*)()> (symbolIn (handle, "ExitDll"));
        entered = initDll != nullptr && initDll();
#else
        auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (symbolIn (handle, "ModuleEntry"));
        enter = reinterpret_cast<const void*> (moduleEntry);
        leave = reinterpret_cast<bool (*)()> (symbolIn (handle, "ModuleExit"));
        entered = moduleEntry != nullptr && moduleEntry (handle);
#endif
        getFactory = reinterpret_cast<IPluginFactory* (*) ()> (symbolIn (handle, "GetPluginFactory"));
        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    ~OpenedModule()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            leave();
        if (handle != nullptr)
            closeLibrary (handle);
    }

    void* handle = nullptr;
    const void* enter = nullptr;
    bool (*leave)() = nullptr;
    IPluginFactory* (*getFactory)() = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

#if JUCE_WINDOWS
// The names in the DLL's export table, read from the loaded image as the Windows loader reads them.
std::vector<std::string> strongExports()
{
    std::vector<std::string> names;
    const auto* image = static_cast<const uint8_t*> (openLibrary (Deliverables::vst3Module()));
    if (image == nullptr)
        return names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (image);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*> (image + dos->e_lfanew);
    const auto& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.Size != 0)
    {
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (image + directory.VirtualAddress);
        const auto* nameOffsets = reinterpret_cast<const DWORD*> (image + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            names.emplace_back (reinterpret_cast<const char*> (image + nameOffsets[i]));
    }
    closeLibrary (const_cast<uint8_t*> (image));
    return names;
}
#else
// The module's own exported definitions (code and data), leaving out the weak copies of standard-library
// templates that every C++ library carries and the linker's section markers.
std::vector<std::string> strongExports()
{
    const auto text =
        runProgram ("nm", { "-DC", "--defined-only", Deliverables::vst3Module().getFullPathName() }, Capture::output)
            .text;

    std::vector<std::string> names;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto fields = juce::StringArray::fromTokens (line, false);
        if (fields.size() < 3 || ! juce::String ("TDBR").containsChar (fields[1][0]))
            continue;
        const auto name = line.fromFirstOccurrenceOf (fields[1] + " ", false, false).toStdString();
        if (name != "__bss_start" && name != "_edata" && name != "_end")
            names.push_back (name);
    }
    return names;
}
#endif
} // namespace

TEST (Vst3Module, SitsInTheBundleLayoutAndExportsItsEntryPointsButNothingOfItsInsides)
{
    const auto module = Deliverables::vst3Module();
    ASSERT_TRUE (module.existsAsFile());
    EXPECT_EQ (module.getFileName(), binaryName);
    EXPECT_EQ (module.getParentDirectory().getFileName(), architectureFolder);
    EXPECT_EQ (module.getParentDirectory().getParentDirectory().getFileName(), "Contents");
    EXPECT_EQ (Deliverables::vst3Bundle().getFileName(), "Borstenspiel.vst3");

    {
        OpenedModule opened;
        ASSERT_NE (opened.handle, nullptr) << lastLoadError();
        EXPECT_NE (opened.getFactory, nullptr);
        EXPECT_NE (opened.enter, nullptr);
        EXPECT_NE (opened.leave, nullptr);
        EXPECT_TRUE (opened.entered);
        EXPECT_NE (opened.factory, nullptr);
        // Each platform's entry points belong to that platform's builds.
        EXPECT_EQ (symbolIn (opened.handle, otherPlatformsEntry), nullptr);
    }

    // Nothing else: another copy of the framework or another plug-in's resources in the same host must never
    // bind to ours, nor ours to theirs.
    auto exports = strongExports();
    std::sort (exports.begin(), exports.end());
    EXPECT_EQ (exports, entryPoints);
}

TEST (Vst3Factory, NamesVelmorSoftItsWebsiteAndNoEmailInUnicode)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Velmor Soft");
    EXPECT_STREQ (info.url, BORSTENSPIEL_WEBSITE);
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST (Vst3Factory, OffersTheComponentThenTheControllerWithTheirClassIdsAndDescriptions)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);
    ASSERT_EQ (module.factory->countClasses(), 2);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);
    IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)), kResultOk);

    const struct
    {
        Words words;
        Bytes comBytes;
        const char* category;
    } classes[] = { { componentWords, componentComBytes, "Audio Module Class" },
                    { controllerWords, controllerComBytes, "Component Controller Class" } };

    for (int32 index = 0; index < 2; ++index)
    {
        const auto& expected = classes[index];
        SCOPED_TRACE (expected.category);

        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        EXPECT_EQ (wordsOf (info.cid), expected.words);
        EXPECT_EQ (bytesOf (info.cid), platformBytesOf (expected.words));
        EXPECT_EQ (comLayoutOf (wordsOf (info.cid)), expected.comBytes);
#if JUCE_WINDOWS
        // Windows hosts store exactly these bytes.
        EXPECT_EQ (bytesOf (info.cid), expected.comBytes);
#endif
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Borstenspiel");
        EXPECT_EQ (info.classFlags, 2u);
        EXPECT_STREQ (info.subCategories, "Instrument|Synth");
        EXPECT_STREQ (info.vendor, "Velmor Soft");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.8.0");

        // The first-generation record and the Unicode one tell the same.
        PClassInfo plain {};
        ASSERT_EQ (module.factory->getClassInfo (index, &plain), kResultOk);
        EXPECT_EQ (bytesOf (plain.cid), bytesOf (info.cid));
        EXPECT_STREQ (plain.category, expected.category);
        EXPECT_STREQ (plain.name, "Borstenspiel");

        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_EQ (bytesOf (wide.cid), bytesOf (info.cid));
        EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (wide.name)), u"Borstenspiel");
        EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (wide.vendor)), u"Velmor Soft");
        EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (wide.sdkVersion)), u"VST 3.8.0");
    }

    factory3->release();
    factory2->release();
}
