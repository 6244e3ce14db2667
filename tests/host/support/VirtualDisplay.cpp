#include "support/VirtualDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

bool VirtualDisplay::ensure()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        return true;

    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return false;

    // Xvfb writes the number of the display it chose to this descriptor once it accepts clients.
    const std::string displayFd = std::to_string (pipeEnds[1]);
    server = fork();
    if (server == 0)
    {
        close (pipeEnds[0]);
        // The server talks to no one but its clients, and ends with the tests even if they crash.
        const int quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        execlp ("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                "-noreset", (char*) nullptr);
        _exit (127);
    }
    close (pipeEnds[1]);
    if (server < 0)
    {
        close (pipeEnds[0]);
        return false;
    }

    std::string number;
    char c = 0;
    while (read (pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (pipeEnds[0]);

    if (number.empty())
        return false;
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

VirtualDisplay::~VirtualDisplay()
{
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}
