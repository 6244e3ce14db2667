#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace borstenspiel
{
// Anything the renderer cannot do as asked: bad command line, unreadable input, unwritable output.
// The message is shown to the user as it is.
struct RenderError : std::runtime_error
{
    explicit RenderError (const juce::String& message)
        : std::runtime_error (message.toStdString())
    {
    }
};
} // namespace borstenspiel
