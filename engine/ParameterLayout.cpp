#include "engine/BorstenspielProcessor.h"
#include "engine/ParameterIds.h"
#include "engine/ValueTexts.h"

#include <cmath>

namespace ValueTexts
{
namespace
{
// Products are formed in single precision and rounded half to even, so 0.125 reads 12 %, not 13 %.
int roundHalfEven (float value)
{
    return (int) std::nearbyint (value);
}

// Fixed decimals, but a value that rounds to zero reads "0.0", never "-0.0".
juce::String fixed (float value, int decimals)
{
    if (std::abs (value) * std::pow (10.0f, (float) decimals) < 0.5f)
        value = 0.0f;
    return juce::String (value, decimals);
}
} // namespace

juce::String percent (float value)
{
    return juce::String (roundHalfEven (value * 100.0f)) + " %";
}

// The knob moves in steps of 0.001 and its values carry float error (0.330 is stored as 0.33000004), so the
// bounds sit half a step beyond 0.33: -0.33 and 0.33 read "Sau", -0.331 and 0.331 do not.
juce::String ageWord (float value)
{
    if (value < -0.3305f)
        return "Ferkel";
    if (value > 0.3305f)
        return "Eber";
    return "Sau";
}

// Whole milliseconds below one second; a value a hair under one second that would read "1000 ms" reads "1.00 s".
juce::String releaseTime (float value)
{
    const int milliseconds = roundHalfEven (value * 1000.0f);
    if (milliseconds < 1000)
        return juce::String (milliseconds) + " ms";
    return fixed (value, 2) + " s";
}

juce::String level (float value)
{
    return fixed (value, 1) + " dB";
}
} // namespace ValueTexts

namespace
{
using TextFunction = juce::String (*) (float);

struct FloatParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    TextFunction text;
};

// Skew that puts 0.25 s at the centre of the release knob.
const float releaseSkew = std::log (0.5f) / std::log ((0.25f - 0.01f) / (2.0f - 0.01f));

// The nine continuous parameters, in the order hosts list them after the two choices.
const FloatParameterRow floatParameters[] = {
    { ParameterIds::tune, "Tonschärfe", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f, ValueTexts::percent },
    { ParameterIds::spike, "Stachel", 0.0f, 1.0f, 0.001f, 1.0f, 0.6f, ValueTexts::percent },
    { ParameterIds::age, "Alter", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, ValueTexts::ageWord },
    { ParameterIds::rough, "Rauheit", 0.0f, 1.0f, 0.001f, 1.0f, 0.35f, ValueTexts::percent },
    { ParameterIds::snout, "Schnauze", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, ValueTexts::percent },
    { ParameterIds::breath, "Atem", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, ValueTexts::percent },
    { ParameterIds::release, "Ausklang", 0.01f, 2.0f, 0.001f, releaseSkew, 0.18f, ValueTexts::releaseTime },
    { ParameterIds::stall, "Stall", 0.0f, 1.0f, 0.001f, 1.0f, 0.18f, ValueTexts::percent },
    { ParameterIds::gain, "Lautstärke", -24.0f, 6.0f, 0.1f, 1.0f, 0.0f, ValueTexts::level },
};

juce::ParameterID idOf (const char* id)
{
    return { id, ParameterIds::versionHint };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout BorstenspielProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        idOf (ParameterIds::call), "Ruf", juce::StringArray { "Nach Alter", "Grunzen", "Oink", "Quieken" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (ParameterIds::source), "Klang",
                                                              juce::StringArray { "Synthese", "Echte Schweine" }, 0));

    for (const auto& row : floatParameters)
    {
        auto text = row.text;
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float value, int)
                                                                                             { return text (value); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            idOf (row.id), juce::String (juce::CharPointer_UTF8 (row.name)),
            juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew), row.defaultValue, attributes));
    }

    return layout;
}
