#pragma once

#include "support/TopLevelWindows.h"

#include <juce_graphics/juce_graphics.h>

// What the Windows screen shows in a rectangle, read through GDI as any screenshot tool reads it.
namespace ScreenCapture
{
juce::Image of (const TopLevelWindows::Frame& area);

// How many different colours a picture holds.
int distinctColoursIn (const juce::Image& picture);
} // namespace ScreenCapture
