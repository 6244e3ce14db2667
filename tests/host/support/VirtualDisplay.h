#pragma once

#include <sys/types.h>

// An X display for the plug-in's editor and the standalone program on machines without one: Xvfb, started
// only when DISPLAY is unset, on a display number it picks itself, and stopped at the end. It keeps what its
// clients created (atoms) when the last one leaves, as a desktop's server does.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    // True when a display is there to use (DISPLAY is then set).
    bool ensure();

private:
    pid_t server = -1;
};
