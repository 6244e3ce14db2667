#include "support/VirtualDisplay.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Display numbers well away from :0, which programs without DISPLAY fall back to (the framework does): a test
// that paints headless must never find our server there and lose it when we stop it.
constexpr int firstCandidate = 100;
constexpr int candidates = 800;

// Starts Xvfb on one display and waits until it accepts clients; nothing if the display is taken.
std::unique_ptr<ChildProgram> startServer (const std::string& display)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return nullptr;

    auto server = std::make_unique<ChildProgram> (
        "Xvfb",
        std::vector<std::string> { display, "-displayfd", std::to_string (pipeEnds[1]), "-screen", "0", "1600x1200x24",
                                   "-nolisten", "tcp", "-noreset" },
        std::map<std::string, std::string> {}, "/dev/null");
    close (pipeEnds[1]);

    // Xvfb writes the display number to this descriptor once it is ready, and exits if the number is in use.
    // The whole line is read, so that it never writes into a closed pipe.
    std::string line;
    char c = 0;
    while (read (pipeEnds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close (pipeEnds[0]);
    return line.empty() ? nullptr : std::move (server);
}
} // namespace

bool VirtualDisplay::ensure()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        return true;

    const int start = (int) (getpid() % candidates);
    for (int i = 0; i < 32 && server == nullptr; ++i)
    {
        const auto display = ":" + std::to_string (firstCandidate + (start + i) % candidates);
        server = startServer (display);
        if (server != nullptr)
            setenv ("DISPLAY", display.c_str(), 1);
    }
    return server != nullptr;
}
