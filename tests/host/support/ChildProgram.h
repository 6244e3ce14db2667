#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program run by the tests as a user would run it: its own environment, its output in a log file, stopped
// by a signal or waited for. Killed if still running when the test ends.
class ChildProgram
{
public:
    ChildProgram (const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environmentChanges, const std::string& logPath);
    ~ChildProgram();

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

    bool started() const { return pid > 0; }
    bool isRunning();
    void sendSignal (int signalNumber);

    // The exit code once the program has ended by itself within the time, -1 if a signal ended it, nothing
    // if it is still running.
    std::optional<int> waitForExit (int milliseconds);

private:
    pid_t pid = -1;
    std::optional<int> status;
};
