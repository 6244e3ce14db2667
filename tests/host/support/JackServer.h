#pragma once

#include "support/ChildProgram.h"

#include <memory>
#include <string>

// A JACK server of its own for one test, on the dummy backend (no sound card needed), under a name no other
// test uses. Programs reach it with JACK_DEFAULT_SERVER set to its name.
class JackServer
{
public:
    JackServer (const std::string& logPath);

    bool isRunning() const { return running; }
    const std::string& name() const { return serverName; }

    // The ports of every client of the server, one per line.
    std::string ports() const;

private:
    std::string serverName;
    std::unique_ptr<ChildProgram> server;
    bool running = false;
};
