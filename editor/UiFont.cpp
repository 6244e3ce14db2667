#include "editor/UiFont.h"

namespace borstenspiel
{
namespace
{
juce::String pickTypefaceName()
{
    const auto installed = juce::Font::findAllTypefaceNames();

    // Open Sans shares Segoe UI's humanist shapes and, at the same font height, nearly its text widths.
    for (const auto* name : { "Segoe UI", "Open Sans" })
        if (installed.contains (name))
            return name;

    return juce::Font::getDefaultSansSerifFontName();
}
} // namespace

juce::String uiTypefaceName()
{
    static const juce::String name = pickTypefaceName();
    return name;
}

juce::Font uiFont (float height, int styleFlags)
{
    return juce::Font (uiTypefaceName(), height, styleFlags);
}
} // namespace borstenspiel
