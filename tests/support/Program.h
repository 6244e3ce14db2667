#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

// Runs one of the instrument's programs as a user would, through the shell, and collects what it says.
struct Outcome
{
    int exitCode; // -1 when the program did not exit by itself, e.g. a crash or a sanitizer abort
    juce::String text;
};

enum class Capture
{
    errors,
    output
};

inline juce::String quoted (const juce::String& argument)
{
    return "'" + argument.replace ("'", "'\\''") + "'";
}

inline Outcome runProgram (const juce::String& program, const juce::StringArray& arguments, Capture capture)
{
    juce::String command = quoted (program);
    for (const auto& argument : arguments)
        command << " " << quoted (argument);
    command << (capture == Capture::errors ? " 2>&1 >/dev/null" : " 2>/dev/null");

    FILE* pipe = popen (command.toRawUTF8(), "r");
    if (pipe == nullptr)
        return { -1, "could not start " + command };

    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), pipe)) > 0;)
        text.append (chunk, n);

    const int status = pclose (pipe);
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, juce::String::fromUTF8 (text.data(), (int) text.size()) };
}
