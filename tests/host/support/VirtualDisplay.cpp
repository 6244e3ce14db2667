#include "support/VirtualDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Display numbers well away from :0, which programs without DISPLAY fall back to (the framework does): a test
// that paints headless must never find our server there and lose it when we stop it.
constexpr int firstCandidate = 100;
constexpr int candidates = 800;

struct Server
{
    pid_t pid = -1;
    std::string display;
};

// Starts Xvfb on one display number and waits until it accepts clients; no server if the number is taken.
Server startServer (int number)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return {};

    // Xvfb writes the display number to this descriptor once it is ready, and exits if the number is in use.
    const std::string display = ":" + std::to_string (number);
    const std::string readyFd = std::to_string (pipeEnds[1]);
    const pid_t server = fork();
    if (server == 0)
    {
        close (pipeEnds[0]);
        // The server talks to no one but its clients, and ends with the tests even if they crash.
        const int quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", readyFd.c_str(), "-screen", "0", "1600x1200x24",
                "-nolisten", "tcp", "-noreset", (char*) nullptr);
        _exit (127);
    }
    close (pipeEnds[1]);

    std::string taken;
    char c = 0;
    while (server > 0 && read (pipeEnds[0], &c, 1) == 1 && c != '\n')
        taken += c;
    close (pipeEnds[0]);
    if (taken.empty() && server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
        return {};
    }
    return { server, ":" + taken };
}
} // namespace

bool VirtualDisplay::ensure()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        return true;

    const int start = (int) (getpid() % candidates);
    for (int i = 0; i < 32; ++i)
    {
        const auto started = startServer (firstCandidate + (start + i) % candidates);
        if (started.pid > 0)
        {
            server = started.pid;
            setenv ("DISPLAY", started.display.c_str(), 1);
            return true;
        }
    }
    return false;
}

VirtualDisplay::~VirtualDisplay()
{
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}
