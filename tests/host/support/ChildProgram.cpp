#include "support/ChildProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
std::vector<std::string> environmentWith (const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('='));
        if (changes.count (name) == 0)
            result.push_back (text);
    }
    for (const auto& [name, value] : changes)
        result.push_back (name + "=" + value);
    return result;
}

std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back (text.data());
    pointers.push_back (nullptr);
    return pointers;
}
} // namespace

ChildProgram::ChildProgram (const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environmentChanges, const std::string& logPath)
{
    // Everything the child needs is prepared before the fork: between fork and exec it may only make system calls.
    std::vector<std::string> argumentTexts { program };
    argumentTexts.insert (argumentTexts.end(), arguments.begin(), arguments.end());
    auto environmentTexts = environmentWith (environmentChanges);
    auto argv = pointersTo (argumentTexts);
    auto envp = pointersTo (environmentTexts);

    pid = fork();
    if (pid == 0)
    {
        const int log = open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0)
        {
            dup2 (log, STDOUT_FILENO);
            dup2 (log, STDERR_FILENO);
        }
        setpgid (0, 0);                    // its own process group, so that stopping it also stops what it started
        prctl (PR_SET_PDEATHSIG, SIGTERM); // and it ends with the tests even if they crash
        // A program starts with every signal at its default and none blocked, whatever the tests set up.
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        for (int signalNumber : { SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE })
            signal (signalNumber, SIG_DFL);
        execvpe (argv[0], argv.data(), envp.data());
        _exit (127);
    }
}

ChildProgram::~ChildProgram()
{
    // Asked first, so that servers can clean up after themselves; forced if they do not.
    if (isRunning())
    {
        kill (-pid, SIGTERM);
        if (! waitForExit (5000))
        {
            kill (-pid, SIGKILL);
            waitForExit (5000);
        }
    }
}

bool ChildProgram::isRunning()
{
    return started() && ! waitForExit (0).has_value();
}

void ChildProgram::sendSignal (int signalNumber)
{
    if (isRunning())
        kill (pid, signalNumber);
}

std::optional<int> ChildProgram::waitForExit (int milliseconds)
{
    if (status.has_value() || ! started())
        return status;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    for (;;)
    {
        int raw = 0;
        const pid_t result = waitpid (pid, &raw, WNOHANG);
        if (result == pid)
        {
            status = WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
            return status;
        }
        if (result < 0 && errno != EINTR)
        {
            status = -1;
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}
