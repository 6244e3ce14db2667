#include "engine/SavedState.h"

#include "engine/Parameters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace borstenspiel
{
namespace SavedState
{
namespace
{
constexpr uint32_t xmlMagic = 0x21324356; // the framework's binary XML marker
constexpr int headerBytes = 8;

// The whole text must be a number in decimal notation: an optional sign, digits with an optional point, an
// optional exponent. No words, spaces, hexadecimal, NaN or infinity, and an exponent of at most three digits: the
// framework reads the value with a reader of its own, whose exponent would overflow past that.
bool isDecimalNumber (const juce::String& text)
{
    auto c = text.getCharPointer();
    const auto digits = [&c]
    {
        int count = 0;
        for (; *c >= '0' && *c <= '9'; ++c)
            ++count;
        return count;
    };

    if (*c == '-' || *c == '+')
        ++c;
    auto mantissaDigits = digits();
    if (*c == '.')
    {
        ++c;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return false;

    if (*c == 'e' || *c == 'E')
    {
        ++c;
        if (*c == '-' || *c == '+')
            ++c;
        const auto exponentDigits = digits();
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    return c.isEmpty();
}

// A parameter's value as it reaches the parameter: read by the framework, then held as a float, which a number
// beyond a float's range would overflow.
bool isParameterValue (const juce::String& text)
{
    if (! isDecimalNumber (text))
        return false;
    return std::abs (text.getDoubleValue()) <= (double) std::numeric_limits<float>::max();
}

// A character reference's number, after "&#": decimal or, after an x, hexadecimal; a Unicode character.
bool isCharacterNumber (std::string_view number)
{
    const bool hexadecimal = ! number.empty() && (number.front() == 'x' || number.front() == 'X');
    if (hexadecimal)
        number.remove_prefix (1);
    if (number.empty() || number.size() > 7)
        return false;

    uint32_t code = 0;
    for (const char c : number)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c);
        if (digit < 0 || (! hexadecimal && digit > 9))
            return false;
        code = code * (hexadecimal ? 16u : 10u) + (uint32_t) digit;
    }
    return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

// Every & must begin a reference the framework writes: one of XML's five names, or a character by its number.
// The framework's parser steps past the end of a text that stops inside a reference, and keeps a number that is
// no character as bytes that are no UTF-8.
bool referencesAreWellFormed (std::string_view text)
{
    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto rest = text.substr (at + 1);
        const auto end = rest.find (';');
        if (end == std::string_view::npos)
            return false;
        const auto name = rest.substr (0, end);
        const bool named = name == "amp" || name == "quot" || name == "apos" || name == "lt" || name == "gt";
        if (! named && ! (name.substr (0, 1) == "#" && isCharacterNumber (name.substr (1))))
            return false;
    }
    return true;
}

// A processing instruction may only be the declaration that opens the text. Inside an element the framework's
// parser skips one when it looks for an element but not when it reads text, and goes back and forth for ever.
bool instructionsAreOnlyTheDeclaration (std::string_view text)
{
    const auto first = text.find ("<?");
    return first == std::string_view::npos || (first == 0 && text.find ("<?", 2) == std::string_view::npos);
}

// Elements nest no deeper than a state ever needs, by far. The framework's parser, and all that walks the tree
// it makes, calls itself once a level: a deep enough text runs out of stack. The text is read as the parser reads
// it: comments and CDATA sections are passed over, quoted values hold no markup, a closing tag closes one
// element and a tag ending in "/>" none; a document type, which no state has, is refused.
bool nestsShallowly (std::string_view text)
{
    constexpr int deepest = 64;
    constexpr auto none = std::string_view::npos;
    int depth = 0;
    std::size_t i = 0;
    const auto skipPast = [&text, &i] (std::string_view opening, std::string_view closing)
    {
        const auto end = text.find (closing, i + opening.size());
        i = end == none ? none : end + closing.size();
        return end != none;
    };

    while ((i = text.find ('<', i)) != none)
    {
        const auto markup = text.substr (i);
        const auto opens = [&markup] (std::string_view start) { return markup.substr (0, start.size()) == start; };
        if (opens ("<!--") || opens ("<![CDATA[") || opens ("<?"))
        {
            const bool closed = opens ("<!--") ? skipPast ("<!--", "-->")
                                : opens ("<?") ? skipPast ("<?", "?>")
                                               : skipPast ("<![CDATA[", "]]>");
            if (! closed)
                return false;
        }
        else if (opens ("<!"))
        {
            return false;
        }
        else if (opens ("</"))
        {
            if (--depth < 0 || ! skipPast ("</", ">"))
                return false;
        }
        else
        {
            if (++depth > deepest)
                return false;
            char quote = 0;
            for (++i; i < text.size() && (quote != 0 || text[i] != '>'); ++i)
                if (quote == 0 && (text[i] == '"' || text[i] == '\''))
                    quote = text[i];
                else if (text[i] == quote)
                    quote = 0;
            if (i == text.size())
                return false;
            if (text[i - 1] == '/')
                --depth;
            ++i;
        }
    }
    return true;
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
    // The framework takes the text for UTF-8 and requires it to be: its parser steps over as many bytes as a
    // lead byte announces, past the end of the text when they are not there, and reads a character written in
    // more bytes than it needs as another.
    const std::string_view bytes { text, (size_t) textLength };
    if (! isValidUtf8 (bytes) || ! referencesAreWellFormed (bytes) || ! instructionsAreOnlyTheDeclaration (bytes) ||
        ! nestsShallowly (bytes))
        return std::nullopt;
    // Read as the framework's AudioProcessor::getXmlFromBinary reads it, with juce_core alone.
    return juce::String::fromUTF8 (text, (int) textLength);
}

// A choice's value names one of its items: a whole number from 0 to its last. A state from a later version whose
// choice has more items names one this version cannot play; the framework would take the last item instead.
bool namesAnItem (const ParameterDescription& choice, double value)
{
    return value == std::floor (value) && value >= 0.0 && value <= (double) choice.range.end;
}

bool parametersAreWellFormed (const juce::XmlElement& root)
{
    for (const auto* child : root.getChildIterator())
    {
        if (! child->hasTagName ("PARAM") && ! child->hasAttribute ("id"))
            continue;
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            return false;
        const auto value = child->getStringAttribute ("value");
        if (! isParameterValue (value))
            return false;
        const auto* parameter = Parameters::withId (child->getStringAttribute ("id").toStdString());
        if (parameter != nullptr && parameter->isChoice() && ! namesAnItem (*parameter, value.getDoubleValue()))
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
