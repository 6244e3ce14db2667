#pragma once

#include <juce_core/juce_core.h>

// Comparing texts written for people (documents, help), where line breaks and runs of spaces carry no meaning.
namespace Text
{
// The words of the text on one line, one space between each two.
inline juce::String oneLine (const juce::String& text)
{
    auto words = juce::StringArray::fromTokens (text, " \t\r\n", "");
    words.removeEmptyStrings();
    return words.joinIntoString (" ");
}
} // namespace Text
