#include "engine/BorstenspielProcessor.h"

namespace borstenspiel
{
namespace
{
// A choice a CLAP host steps through item by item. The CLAP bridge marks a parameter stepped only when it says it
// is a switch, so there, and only in the CLAP plug-in, a choice says so; the other formats' hosts read a switch
// differently (an LV2 host shows a toggle) and keep the framework's answer.
class SteppedChoice final : public juce::AudioParameterChoice, private clap_juce_extensions::clap_properties
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;
    bool isBoolean() const override { return is_clap; }
};

// A continuous parameter a CLAP host may modulate: for every note, and for the notes it names where a note follows it
// while it sounds. The bridge publishes what it takes; the processor takes the events (ParameterModulation).
class ModulatableFloat final : public juce::AudioParameterFloat,
                               public clap_juce_extensions::clap_juce_parameter_capabilities
{
public:
    ModulatableFloat (const ParameterDescription& description, const juce::ParameterID& id,
                      juce::NormalisableRange<float> values, const juce::AudioParameterFloatAttributes& attributes)
        : juce::AudioParameterFloat (id, description.displayName(), values, description.defaultValue, attributes)
        , perNote (description.perNote)
    {
    }

    bool supportsMonophonicModulation() override { return true; }
    bool supportsPolyphonicModulation() override { return perNote; }

private:
    const bool perNote;
};
} // namespace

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
            layout.add (
                std::make_unique<SteppedChoice> (id, parameter->displayName(), items, (int) parameter->defaultValue));
            continue;
        }

        const auto text = parameter->valueText;
        const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text] (float value, int) { return text (value); });
        layout.add (std::make_unique<ModulatableFloat> (
            *parameter, id,
            juce::NormalisableRange<float> (parameter->range.start, parameter->range.end, parameter->range.step,
                                            parameter->range.skew),
            attributes));
    }

    return layout;
}
} // namespace borstenspiel
