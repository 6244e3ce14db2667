#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace borstenspiel
{
// Reading the parameter state a host stored for the instrument.
namespace SavedState
{
// The state's XML when the blob is a complete, well-formed state with the given root element: the
// binary wrapping intact and as long as it claims, and every parameter entry carrying a finite number.
// Anything else gives nullptr, so a damaged state can never reset or scramble the current values.
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes, const juce::Identifier& rootType);
} // namespace SavedState
} // namespace borstenspiel
