#include "support/ScreenCapture.h"
#include "support/TopLevelWindows.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace TopLevelWindows
{
namespace
{
std::wstring wide (const std::string& text)
{
    return juce::String (juce::CharPointer_UTF8 (text.c_str())).toWideCharPointer();
}

HWND find (const std::string& title)
{
    return FindWindowW (nullptr, wide (title).c_str());
}
} // namespace

std::optional<Frame> waitFor (const std::string& title, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    for (;;)
    {
        if (const auto window = find (title); window != nullptr && IsWindowVisible (window))
        {
            RECT bounds {};
            GetWindowRect (window, &bounds);
            return Frame { bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top };
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

bool askToClose (const std::string& title)
{
    const auto window = find (title);
    return window != nullptr && PostMessageW (window, WM_CLOSE, 0, 0) != 0;
}

// Windows has no window manager protocol to set up.
void createWindowManagerAtoms() {}

int distinctColoursIn (const Frame& area)
{
    return ScreenCapture::distinctColoursIn (ScreenCapture::of (area));
}
} // namespace TopLevelWindows
