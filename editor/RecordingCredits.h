#pragma once

#include <juce_core/juce_core.h>

namespace borstenspiel
{
// The credits line shown while the real recordings play: each one's title, source and licence.
inline juce::String recordingCredits()
{
    return juce::String::fromUTF8 ("„Grunzen“ · Tux Paint · GPL-2.0+ – „Quieken“ · qABCs · GPL-3.0+");
}

// The same while the natural style plays its takes, by where they come from.
inline juce::String takeCredits()
{
    return juce::String::fromUTF8 ("„Natürliche Rufe“ · Widelands, Wesnoth, Tux Paint · GPL-2.0+ – „Natürliche Rufe“ "
                                   "· qABCs · GPL-3.0+");
}
} // namespace borstenspiel
