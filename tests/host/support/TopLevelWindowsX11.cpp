#include "support/TopLevelWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace TopLevelWindows
{
namespace
{
using DisplayHandle = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

DisplayHandle openDisplay()
{
    return DisplayHandle (XOpenDisplay (nullptr), &XCloseDisplay);
}

std::string titleOf (Display* display, Window window)
{
    XTextProperty property {};
    std::string title;
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        title.assign (reinterpret_cast<const char*> (property.value), property.nitems);
        XFree (property.value);
    }
    return title;
}

// Without a window manager, top-level windows are the root's own children.
std::optional<Window> find (Display* display, const std::string& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count && ! found; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            titleOf (display, children[i]) == title)
            found = children[i];
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

std::optional<Frame> waitFor (const std::string& title, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    for (;;)
    {
        if (auto display = openDisplay())
            if (const auto window = find (display.get(), title))
            {
                XWindowAttributes attributes {};
                XGetWindowAttributes (display.get(), *window, &attributes);
                return Frame { attributes.x, attributes.y, attributes.width, attributes.height };
            }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

bool askToClose (const std::string& title)
{
    auto display = openDisplay();
    if (display == nullptr)
        return false;
    const auto window = find (display.get(), title);
    if (! window)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom (display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent (display.get(), *window, False, NoEventMask, &event) != 0;
    XSync (display.get(), False);
    return sent;
}

void createWindowManagerAtoms()
{
    if (auto display = openDisplay())
    {
        for (const char* name :
             { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_PING",
               "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
               "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
            XInternAtom (display.get(), name, False);
        XSync (display.get(), False);
    }
}

int distinctColoursIn (const Frame& area)
{
    auto display = openDisplay();
    if (display == nullptr)
        return 0;
    XImage* image = XGetImage (display.get(), DefaultRootWindow (display.get()), area.x, area.y,
                               (unsigned int) area.width, (unsigned int) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;

    std::set<unsigned long> colours;
    for (int y = 0; y < area.height; y += 2)
        for (int x = 0; x < area.width; x += 2)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return (int) colours.size();
}
} // namespace TopLevelWindows
