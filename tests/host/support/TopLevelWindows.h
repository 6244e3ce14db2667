#pragma once

#include <optional>
#include <string>

// The top-level windows on the X display, as a user sees them: found by title, asked to close as a window
// manager's close button asks.
namespace TopLevelWindows
{
struct Frame
{
    int x, y, width, height;
};

// Waits up to the given time for a mapped top-level window with this title.
std::optional<Frame> waitFor (const std::string& title, int milliseconds);

// Sends the window the close request of its close button (WM_DELETE_WINDOW); false if there is no such window.
bool askToClose (const std::string& title);

// Creates the protocol atoms a window manager creates on every desktop (WM_PROTOCOLS, WM_DELETE_WINDOW,
// WM_STATE, ...). The framework only looks them up: on a bare virtual display it would otherwise ignore close
// requests and fail on its minimised-state queries.
void createWindowManagerAtoms();

// How many different colours the screen shows inside the given rectangle.
int distinctColoursIn (const Frame& area);
} // namespace TopLevelWindows
