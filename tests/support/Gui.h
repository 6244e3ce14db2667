#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The framework's own step of its message loop (what its dispatch loop calls); declared here so that a test
// can deliver pending messages without a loop that runs for a fixed time.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// A test with the framework's message manager on the test's thread, so components can be built, laid out
// and painted into images without a window or a display.
class GuiTest : public ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;
};

// Delivers every message waiting in the queue: asynchronous clicks and parameter updates from other threads.
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

inline juce::Image paintOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// The largest difference of any channel between two pictures of the same size within an area.
inline int largestPixelDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs ((int) p.getRed() - (int) q.getRed()),
                                  std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                  std::abs ((int) p.getBlue() - (int) q.getBlue()));
        }
    return largest;
}

// How far a pixel lies from a colour: the largest difference of its three channels.
inline int colourDistance (juce::Colour pixel, juce::Colour expected)
{
    return juce::jmax (std::abs ((int) pixel.getRed() - (int) expected.getRed()),
                       std::abs ((int) pixel.getGreen() - (int) expected.getGreen()),
                       std::abs ((int) pixel.getBlue() - (int) expected.getBlue()));
}

// Counts the repaints a component asks for: the framework tells a component's cached image of every one.
struct RepaintCounter : juce::CachedComponentImage
{
    int count = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
};

// Installs a repaint counter on a component, starting from zero (installing it is itself a repaint).
inline RepaintCounter& countRepaintsOf (juce::Component& component, int startingCount = 0)
{
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage (counter);
    counter->count = startingCount;
    return *counter;
}
