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

// The XML text inside the framework's binary wrapping, when the wrapping is complete: its marker, and as many
// bytes as it claims. The framework's parser accepts text that was cut off, so the wrapping is checked first.
std::optional<juce::String> wrappedText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return std::nullopt;
    if (juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return std::nullopt;

    const auto textLength = (int64_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength <= 0 || headerBytes + textLength > (int64_t) sizeInBytes)
        return std::nullopt;

    // A zero byte inside the text would cut it short just the same.
    const auto* text = static_cast<const char*> (data) + headerBytes;
    if (std::memchr (text, 0, (size_t) textLength) != nullptr)
        return std::nullopt;
    // Read as the framework's AudioProcessor::getXmlFromBinary reads it, with juce_core alone.
    return juce::String::fromUTF8 (text, (int) textLength);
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
    const auto text = wrappedText (data, sizeInBytes);
    if (! text)
        return nullptr;

    auto xml = juce::parseXML (*text);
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
} // namespace SavedState
} // namespace borstenspiel
