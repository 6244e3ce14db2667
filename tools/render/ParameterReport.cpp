/*
 * Builds user-facing text from the processor's parameters: a padded table of all ranged ones, and
 * a list of those moved from their defaults. Both ask the parameters for their own names and value
 * texts.
 */
#include "render/ParameterReport.h"

#include "render/NumberText.h"

namespace borstenspiel
{
namespace
{
// The most characters asked of a parameter for a name or a value text.
constexpr int textLength = 64;

juce::String textAt (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.getText (normalised, textLength);
}

juce::String rangeColumn (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto ends = formatNumber (range.start) + " to " + formatNumber (range.end);

    // A choice lists all its items, whose positions are the numbers in ends, so the texts of both
    // ends would add nothing.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return ends + ": " + choice->choices.joinIntoString (", ");
    // Padding only fills up: a range longer than 12 characters is kept whole and shifts what
    // follows.
    return ends.paddedRight (' ', 12) + "(" + textAt (parameter, 0.0f) + " to " + textAt (parameter, 1.0f) + ")";
}
} // namespace

namespace ParameterReport
{
juce::String table (juce::AudioProcessor& processor)
{
    juce::String text;
    // Parameters without a range in own units are skipped, as the columns could not be filled.
    for (auto* each : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each))
            text << "  " << parameter->paramID.paddedRight (' ', 9)
                 << parameter->getName (textLength).paddedRight (' ', 12)
                 << rangeColumn (*parameter).paddedRight (' ', 44) << "default "
                 << textAt (*parameter, parameter->getDefaultValue()) << "\n";
    return text;
}

juce::String changedSettings (juce::AudioProcessor& processor)
{
    juce::StringArray changed;
    // Both values are normalised and compared exactly, so even a move too small to show in the
    // text counts as a change.
    for (auto* parameter : processor.getParameters())
        if (parameter->getValue() != parameter->getDefaultValue())
            changed.add (parameter->getName (textLength) + " " + parameter->getCurrentValueAsText());

    if (changed.isEmpty())
        return "every parameter at its default";
    return changed.joinIntoString (", ");
}
} // namespace ParameterReport
} // namespace borstenspiel
