#include "support/JackServer.h"
#include "support/Program.h"

#include <unistd.h>

JackServer::JackServer (const std::string& logPath)
    : serverName ("borstenspiel-test-" + std::to_string (getpid()))
{
    server = std::make_unique<ChildProgram> (
        "jackd",
        std::vector<std::string> { "--no-realtime", "--name", serverName, "-d", "dummy", "-r", "48000", "-p", "512" },
        std::map<std::string, std::string> {}, logPath);

    const auto waited =
        runProgram ("jack_wait", { "--server", serverName, "--wait", "--timeout", "20" }, Capture::output);
    running = server->isRunning() && waited.text.contains ("server is available");
}

std::string JackServer::ports() const
{
    return runProgram ("jack_lsp", { "--server", serverName }, Capture::output).text.toStdString();
}
