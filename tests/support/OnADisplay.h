#pragma once

#include "support/TopLevelWindows.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

// Windows on a display: a screen reader meets only those (the framework answers for a component once it has
// one), and the framework lays out dialogs by the display's size. One display serves every test of the run.
struct OnADisplay
{
    OnADisplay()
    {
        static VirtualDisplay display;
        static const bool ready = display.ensure();
        EXPECT_TRUE (ready);
        TopLevelWindows::createWindowManagerAtoms();
    }
};
