#include "support/ScreenCapture.h"

#include <windows.h>

#include <set>

namespace ScreenCapture
{
juce::Image of (const TopLevelWindows::Frame& area)
{
    juce::Image picture (juce::Image::RGB, juce::jmax (1, area.width), juce::jmax (1, area.height), true);

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    format.bmiHeader.biWidth = picture.getWidth();
    format.bmiHeader.biHeight = -picture.getHeight(); // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr && bits != nullptr)
    {
        const auto previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, picture.getWidth(), picture.getHeight(), screen, area.x, area.y, SRCCOPY);
        GdiFlush();
        const auto* pixels = static_cast<const juce::uint8*> (bits);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto* p = pixels + ((size_t) y * (size_t) picture.getWidth() + (size_t) x) * 4; // B, G, R, x
                picture.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
            }
        SelectObject (memory, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return picture;
}

int distinctColoursIn (const juce::Image& picture)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            colours.insert (picture.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}
} // namespace ScreenCapture
