#include "engine/SavedState.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace borstenspiel
{
namespace SavedState
{
namespace
{
constexpr uint32_t xmlMagic = 0x21324356; // the framework's binary XML marker
constexpr int headerBytes = 8;

// The whole text must be one finite number: no words, no trailing rubbish, no NaN or infinity.
bool isFiniteNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

// The framework's parser accepts text that was cut off, so check the wrapping before parsing.
bool wrappingIsComplete (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return false;
    if (juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return false;

    const auto textLength = (int64_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength <= 0 || headerBytes + textLength > (int64_t) sizeInBytes)
        return false;

    // A zero byte inside the text would cut it short just the same.
    const auto* text = static_cast<const char*> (data) + headerBytes;
    return std::memchr (text, 0, (size_t) textLength) == nullptr;
}

bool parametersAreWellFormed (const juce::XmlElement& root)
{
    for (const auto* child : root.getChildIterator())
    {
        if (! child->hasTagName ("PARAM") && ! child->hasAttribute ("id"))
            continue;
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            return false;
        if (! isFiniteNumber (child->getStringAttribute ("value")))
            return false;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (! wrappingIsComplete (data, sizeInBytes))
        return nullptr;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    // Tag names are case-sensitive: a look-alike root would otherwise rename the whole parameter tree.
    if (xml == nullptr || xml->getTagName() != rootType.toString() || ! parametersAreWellFormed (*xml))
        return nullptr;
    return xml;
}
namespace
{
const juce::Identifier tuningTag { "TUNING" };
const juce::Identifier scaleNameKey { "scaleName" }, scaleKey { "scale" }, mapNameKey { "mapName" }, mapKey { "map" };
} // namespace

void addTuning (juce::XmlElement& state, const Tuning& tuning)
{
    auto* element = state.createNewChildElement (tuningTag.toString());
    element->setAttribute (scaleNameKey, juce::String::fromUTF8 (tuning.scaleName.c_str()));
    element->setAttribute (scaleKey, juce::String::fromUTF8 (tuning.scaleText.c_str()));
    element->setAttribute (mapNameKey, juce::String::fromUTF8 (tuning.mapName.c_str()));
    element->setAttribute (mapKey, juce::String::fromUTF8 (tuning.mapText.c_str()));
}

std::optional<Tuning> takeTuning (juce::XmlElement& state)
{
    auto* element = state.getChildByName (tuningTag);
    if (element == nullptr)
        return Tuning {};
    if (element->getNextElementWithTagName (tuningTag.toString()) != nullptr)
        return std::nullopt; // two tunings: which one was meant?

    const auto text = [element] (const juce::Identifier& key)
    { return element->getStringAttribute (key).toStdString(); };
    auto made = makeTuning (text (scaleKey), text (scaleNameKey), text (mapKey), text (mapNameKey));
    if (std::holds_alternative<TuningError> (made))
        return std::nullopt;
    state.removeChildElement (element, true);
    return std::get<Tuning> (std::move (made));
}

namespace
{
const juce::Identifier presetTag { "PRESET" };
const juce::Identifier presetNameKey { "name" }, presetChangedKey { "changed" };
} // namespace

void addPresetName (juce::XmlElement& state, const std::string& name, bool changed)
{
    auto* element = state.createNewChildElement (presetTag.toString());
    element->setAttribute (presetNameKey, juce::String::fromUTF8 (name.c_str()));
    if (changed)
        element->setAttribute (presetChangedKey, 1);
}

PresetName takePresetName (juce::XmlElement& state)
{
    PresetName preset;
    // Only the first counts; none may stay behind, or the parameters' own state would carry it along.
    if (auto* element = state.getChildByName (presetTag))
    {
        preset.name = element->getStringAttribute (presetNameKey).toStdString();
        preset.changed = element->getIntAttribute (presetChangedKey) != 0;
    }
    while (auto* element = state.getChildByName (presetTag))
        state.removeChildElement (element, true);
    return preset;
}
} // namespace SavedState
} // namespace borstenspiel
