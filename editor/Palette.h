#pragma once

#include <juce_graphics/juce_graphics.h>

// The instrument's eight colours, shared by the window, its controls and the pig pen.
namespace Palette
{
inline const juce::Colour night { 0xff061430 };
inline const juce::Colour navy { 0xff12386e };
inline const juce::Colour sky { 0xff2aa7ff };
inline const juce::Colour mist { 0xffcfe3ff };
inline const juce::Colour sun { 0xffffcf3f };
inline const juce::Colour white { 0xffffffff };
inline const juce::Colour black { 0xff000000 };
inline const juce::Colour steel { 0xff2f5f9e };
} // namespace Palette
