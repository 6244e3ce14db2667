#pragma once

#include "support/ChildProgram.h"

#include <memory>

// An X display for the plug-in's editor and the standalone program on machines without one: Xvfb, started
// only when DISPLAY is unset, on a free display number, and stopped at the end. It keeps what its clients
// created (atoms) when the last one leaves, as a desktop's server does.
class VirtualDisplay
{
public:
    // True when a display is there to use (DISPLAY is then set).
    bool ensure();

private:
    std::unique_ptr<ChildProgram> server;
};
