// The host tests' own main: the framework's message loop runs on this thread, as in a host, and a display is
// there for editors and the standalone program (on Linux an X display, started when there is none, and a home
// folder of the tests' own where LV2 hosts find the bundle under test).

#include "support/TopLevelWindows.h"

#include <juce_events/juce_events.h>

#if ! JUCE_WINDOWS
#include "support/Deliverables.h"
#include "support/PrivateHome.h"
#include "support/VirtualDisplay.h"
#endif

#include <gtest/gtest.h>

#include <iostream>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

#if ! JUCE_WINDOWS
    VirtualDisplay display;
    if (! display.ensure())
    {
        std::cerr << "no X display and Xvfb could not be started\n";
        return 1;
    }
    PrivateHome home;
    if (! home.offerLv2Bundle (Deliverables::lv2Bundle()))
    {
        std::cerr << "the LV2 bundle could not be offered to the host in a home folder of its own\n";
        return 1;
    }
#endif

    TopLevelWindows::createWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
