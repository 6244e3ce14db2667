// The host tests' own main: the framework's message loop runs on this thread, as in a host, and an X display
// is there for editors and the standalone program.

#include "support/TopLevelWindows.h"
#include "support/VirtualDisplay.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    VirtualDisplay display;
    if (! display.ensure())
    {
        std::cerr << "no X display and Xvfb could not be started\n";
        return 1;
    }

    TopLevelWindows::createWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
