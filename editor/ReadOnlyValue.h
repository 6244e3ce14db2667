#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace borstenspiel
{
// The accessibility handler of a component that only shows something: its role, and a value a screen reader
// reads (asked for each time it is read) but cannot change.
inline std::unique_ptr<juce::AccessibilityHandler>
readOnlyValueHandler (juce::Component& component, juce::AccessibilityRole role, std::function<juce::String()> read)
{
    class ReadOnlyValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ReadOnlyValue (std::function<juce::String()> reader)
            : readValue (std::move (reader))
        {
        }

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return readValue(); }
        void setValueAsString (const juce::String&) override {}

    private:
        std::function<juce::String()> readValue;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        component, role, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyValue> (std::move (read)) });
}
} // namespace borstenspiel
