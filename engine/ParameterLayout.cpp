#include "engine/BorstenspielProcessor.h"

namespace borstenspiel
{
// The host's parameters, made from the descriptions.
juce::AudioProcessorValueTreeState::ParameterLayout BorstenspielProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* parameter : Parameters::all)
    {
        // A parameter's set is its version hint: a host that keeps versions sees which parameters came later.
        const juce::ParameterID id { parameter->id, parameter->since };
        if (parameter->isChoice())
        {
            juce::StringArray items;
            for (const auto* item : parameter->choices)
                items.add (juce::String::fromUTF8 (item));
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, parameter->displayName(), items,
                                                                      (int) parameter->defaultValue));
            continue;
        }

        const auto text = parameter->valueText;
        const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text] (float value, int) { return text (value); });
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            id, parameter->displayName(),
            juce::NormalisableRange<float> (parameter->range.start, parameter->range.end, parameter->range.step,
                                            parameter->range.skew),
            parameter->defaultValue, attributes));
    }

    return layout;
}
} // namespace borstenspiel
