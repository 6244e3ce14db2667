#pragma once

// A Windows binary's resources as Windows itself reads them: its version block through the version functions,
// its icons and manifest through the resource functions Explorer and the loader use.

#include <juce_core/juce_core.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace WindowsResources
{
// The resource types as the wide-character functions take them.
inline const LPCWSTR iconGroupType = MAKEINTRESOURCEW ((ULONG_PTR) RT_GROUP_ICON);
inline const LPCWSTR iconType = MAKEINTRESOURCEW ((ULONG_PTR) RT_ICON);
inline const LPCWSTR manifestType = MAKEINTRESOURCEW ((ULONG_PTR) RT_MANIFEST);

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

    // A text of the block's first language, as Explorer shows it.
    juce::String text (const juce::String& name) const
    {
        const auto* translation = query<WORD[2]> (L"\\VarFileInfo\\Translation");
        if (translation == nullptr)
            return "(missing)";
        const auto language = juce::String::toHexString ((int) (*translation)[0]).paddedLeft ('0', 4) +
                              juce::String::toHexString ((int) (*translation)[1]).paddedLeft ('0', 4);
        const auto* value = find (("\\StringFileInfo\\" + language.toUpperCase() + "\\" + name).toWideCharPointer(), 0);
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
    juce::MemoryBlock data;
};

inline std::vector<IconImage> imagesOfIconGroup (const ResourceFile& file, const std::wstring& group)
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
        images.push_back (IconImage { entries[i].width == 0 ? 256 : (int) entries[i].width, (int) entries[i].bitCount,
                                      isPng, image });
    }
    return images;
}

} // namespace WindowsResources
