#pragma once

#include <juce_core/juce_core.h>

namespace borstenspiel
{
// How the instrument's parameter values read in hosts and in the editor.
namespace ValueTexts
{
juce::String percent (float value);     // 0.7 -> "70 %"
juce::String ageWord (float value);     // "Ferkel", "Sau", "Eber"
juce::String releaseTime (float value); // 0.18 -> "180 ms", 1 -> "1.00 s"
juce::String level (float value);       // -24 -> "-24.0 dB"
} // namespace ValueTexts
} // namespace borstenspiel
