#include "engine/TuningFiles.h"

namespace borstenspiel
{
namespace TuningFiles
{
namespace
{
bool hasExtension (const juce::File& file, const char* extension)
{
    return file.getFileExtension().equalsIgnoreCase (extension);
}
} // namespace

bool isTuningFile (const juce::File& file)
{
    return hasExtension (file, ".scl") || hasExtension (file, ".kbm");
}

std::variant<Tuning, TuningError> withFiles (const Tuning& current, const juce::File& scaleFile,
                                             const juce::File& mapFile)
{
    std::string texts[2] = { current.scaleText, current.mapText };
    std::string names[2] = { current.scaleName, current.mapName };
    const juce::File* files[2] = { &scaleFile, &mapFile };
    for (int i = 0; i < 2; ++i)
    {
        const auto& file = *files[i];
        if (file == juce::File())
            continue;
        const auto name = file.getFileName().toStdString();
        if (! file.existsAsFile())
            return TuningError { name + ": no such file" };
        if (file.getSize() > (juce::int64) maxTuningFileBytes) // not read at all: no tuning file is that large
            return TuningError { name + ": too large for a scale or a keyboard map" };
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            return TuningError { name + ": cannot be read" };
        texts[i] = textAsUtf8 ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });
        names[i] = name;
    }
    return makeTuning (texts[0], names[0], texts[1], names[1]);
}

std::variant<Tuning, TuningError> withDroppedFiles (const Tuning& current, const juce::StringArray& paths)
{
    juce::File scale, map;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        const auto name = file.getFileName().toStdString();
        auto& slot = hasExtension (file, ".scl") ? scale : map;
        if (! isTuningFile (file))
            return TuningError { name + ": not a scale (.scl) or a keyboard map (.kbm)" };
        if (slot != juce::File())
            return TuningError { name + ": one scale and one keyboard map at a time" };
        slot = file;
    }
    return withFiles (current, scale, map);
}
} // namespace TuningFiles
} // namespace borstenspiel
