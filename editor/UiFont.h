#pragma once

#include <juce_graphics/juce_graphics.h>

namespace borstenspiel
{
// The window's typeface. "Segoe UI" is asked for by name; where the system lacks it (anywhere but Windows)
// the nearest face of similar proportions that is installed stands in, so that text never goes missing.
juce::String uiTypefaceName();

// "Segoe UI" (or its stand-in) at a height in pixels, with the framework's style flags (1 bold, 2 italic).
juce::Font uiFont (float height, int styleFlags);
} // namespace borstenspiel
