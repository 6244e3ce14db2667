/*
 * Turns the text ID=VALUE into a parameter and a checked value in that parameter's own units. The
 * ID is looked up first, because the kind of parameter decides how the value is read: a choice
 * takes an item's name or index, and the others take a number, with or without a unit. Parsing
 * changes nothing in the processor; the value reaches the parameter only when the assignment is
 * applied.
 */
#include "render/ParameterAssignment.h"

#include "render/NumberText.h"
#include "render/RenderError.h"

#include <optional>

namespace borstenspiel
{
namespace
{
// Units the instrument writes after a number, and how many of them make one of the parameter's own units.
struct UnitOfText
{
    const char* unit;
    double perOwnUnit;
};

// The number typed is divided by the second field: "250 ms" gives 250 / 1000 = 0.25, and "50 %"
// gives 0.5.
const UnitOfText unitsOfText[] = { { "%", 100.0 }, { "ms", 1000.0 }, { "s", 1.0 }, { "dB", 1.0 } };

juce::StringArray parameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);
    return ids;
}

// Whether the parameter itself shows this unit somewhere in its range, so "250 ms" is read for the
// release but not for the gain.
bool showsUnit (const juce::RangedAudioParameter& parameter, const juce::String& unit)
{
    // Tries both ends and the default, since a parameter may change its unit along the range or
    // show a word at one end. The space before the unit keeps "s" from matching a text that ends
    // in "ms".
    for (const float normalised : { 0.0f, parameter.getDefaultValue(), 1.0f })
        if (parameter.getText (normalised, 64).endsWith (" " + unit))
            return true;
    return false;
}

std::optional<double> readWithUnit (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // Splits "-6 dB" into "-6" and "dB"; trimming the rest makes "250ms" and "250 ms" equal. A
    // text that starts with a letter other than e or E leaves no number and is refused below.
    const auto number = text.initialSectionContainingOnly ("+-.0123456789eE");
    const auto unit = text.substring (number.length()).trim();
    const auto value = parseNumber (number);
    if (! value)
        return std::nullopt;

    // The unit must match in upper and lower case, and the parameter must show it; an empty or
    // unknown unit falls through to nullopt.
    for (const auto& candidate : unitsOfText)
        if (unit == candidate.unit && showsUnit (parameter, unit))
            return *value / candidate.perOwnUnit;
    return std::nullopt;
}

juce::String rangeOf (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return formatNumber (range.start) + " to " + formatNumber (range.end);
}

float choiceValue (const juce::AudioParameterChoice& choice, const juce::String& text)
{
    // Names are tried before indices, so an item whose name is itself a number is found by that
    // name.
    for (int i = 0; i < choice.choices.size(); ++i)
        if (choice.choices[i].equalsIgnoreCase (text))
            return (float) i;

    const auto index = parseWholeNumber (text);
    // Indices count from 0: with three items, 2 picks the last and 3 is refused.
    if (index && *index >= 0 && *index < choice.choices.size())
        return (float) *index;

    throw RenderError (choice.paramID + ": \"" + text + "\" is neither one of " + choice.choices.joinIntoString (", ") +
                       " nor a number from 0 to " + juce::String (choice.choices.size() - 1));
}

float continuousValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // A bare number is taken in the parameter's own units; only text that is not wholly a number
    // is searched for a unit.
    auto value = parseNumber (text);
    if (! value)
        value = readWithUnit (parameter, text);
    if (! value)
        throw RenderError (parameter.paramID + ": cannot read \"" + text + "\"; give a number from " +
                           rangeOf (parameter) + ", e.g. the default " +
                           formatNumber (parameter.convertFrom0to1 (parameter.getDefaultValue())) + " (shown as \"" +
                           parameter.getText (parameter.getDefaultValue(), 64) + "\")");

    // Compared in single precision, as the range is held: "0.01" is the release's lowest value, not below it.
    const auto& range = parameter.getNormalisableRange();
    const auto single = (float) *value;
    if (single < range.start || single > range.end)
        throw RenderError (parameter.paramID + ": " + text + " is outside its range, " + rangeOf (parameter));
    return single;
}
} // namespace

ParameterAssignment ParameterAssignment::parse (juce::AudioProcessorValueTreeState& parameters,
                                                const juce::String& text)
{
    if (! text.containsChar ('='))
        throw RenderError ("--set takes ID=VALUE, not \"" + text + "\"");

    // Splits at the first equals sign, so the value may contain further ones, and blanks around
    // either side are dropped.
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();

    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        throw RenderError ("unknown parameter \"" + id + "\"; the parameters are " +
                           parameterIds (parameters.processor).joinIntoString (", "));

    // Must come before the general case: a choice is a ranged parameter too, and there its item
    // names would be refused as unreadable numbers.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return { parameter, choiceValue (*choice, valueText) };
    return { parameter, continuousValue (*parameter, valueText) };
}

void ParameterAssignment::apply() const
{
    // The host interface works in 0 to 1, so the value is converted from the parameter's own units
    // here.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace borstenspiel
