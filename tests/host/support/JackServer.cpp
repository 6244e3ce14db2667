#include "support/JackServer.h"

#include <cstdio>
#include <unistd.h>

namespace
{
std::string outputOf (const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char chunk[1024];
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), pipe)) > 0;)
            text.append (chunk, n);
        pclose (pipe);
    }
    return text;
}
} // namespace

JackServer::JackServer (const std::string& logPath)
    : serverName ("borstenspiel-test-" + std::to_string (getpid()))
{
    server = std::make_unique<ChildProgram> (
        "jackd",
        std::vector<std::string> { "--no-realtime", "--name", serverName, "-d", "dummy", "-r", "48000", "-p", "512" },
        std::map<std::string, std::string> {}, logPath);

    const auto waited = outputOf ("jack_wait --server '" + serverName + "' --wait --timeout 20 2>&1");
    running = server->isRunning() && waited.find ("server is available") != std::string::npos;
}

std::string JackServer::ports() const
{
    return outputOf ("jack_lsp --server '" + serverName + "' 2>/dev/null");
}
