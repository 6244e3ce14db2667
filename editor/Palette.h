#pragma once

#include <juce_graphics/juce_graphics.h>

namespace borstenspiel
{
// The instrument's colours, shared by the window, its controls and the pig pen.
namespace Palette
{
// The eight colours of the maker's badge and the window.
inline const juce::Colour night { 0xff061430 };
inline const juce::Colour navy { 0xff12386e };
inline const juce::Colour sky { 0xff2aa7ff };
inline const juce::Colour mist { 0xffcfe3ff };
inline const juce::Colour sun { 0xffffcf3f };
inline const juce::Colour white { 0xffffffff };
inline const juce::Colour black { 0xff000000 };
inline const juce::Colour steel { 0xff2f5f9e };

// The window's shades between them.
inline const juce::Colour deepBlue { 0xff0a2147 }; // mid background, bubble text, keyboard buttons
inline const juce::Colour ember { 0xffff7a2a };    // the sunset's middle, a held key, the knob's arc
inline const juce::Colour hairline { 0xff2f7fc4 }; // the lines beside the title
inline const juce::Colour ice { 0xff8fd0ff };      // the title and the labels
inline const juce::Colour slate { 0xffa9bbd6 };    // the motto and the credits line
inline const juce::Colour frame { 0xff1d3b66 };    // the pen's and the knobs' outlines
inline const juce::Colour whiteKey { 0xfff4f8ff };
inline const juce::Colour blackKey { 0xff030a18 };
inline const juce::Colour glass { 0x14ffffff }; // an unlit button

// The pig drawing's colours.
inline const juce::Colour piglet { 0xffffb3c7 };    // the youngest pig's body
inline const juce::Colour boar { 0xffe88aa6 };      // the oldest pig's body
inline const juce::Colour snoutPink { 0xffff6b8a }; // the snout's tint and the tongue
inline const juce::Colour mouth { 0xff7d1f3f };     // the open mouth and the top of the ground
inline const juce::Colour soil { 0xff4a1029 };      // the bottom of the ground
inline const juce::Colour hoof { 0xff2a1020 };      // eyes, nostrils and hooves
inline const juce::Colour tusk { 0xfffff3d6 };
} // namespace Palette
} // namespace borstenspiel
