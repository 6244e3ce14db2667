#pragma once

#include "editor/ReadOnlyValue.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace borstenspiel
{
// The on-screen keyboard. To a screen reader it is a group whose value names the keys held down, on screen or
// on any MIDI channel; hovering over it tells what the keys answer to.
class PlayingKeyboard : public juce::MidiKeyboardComponent, public juce::SettableTooltipClient
{
public:
    explicit PlayingKeyboard (juce::MidiKeyboardState& stateToShow)
        : juce::MidiKeyboardComponent (stateToShow, horizontalKeyboard)
        , state (stateToShow)
    {
    }

    // "C3, E3, G3", or that no key is held.
    juce::String heldKeys() const
    {
        juce::StringArray held;
        for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
            if (state.isNoteOnForChannels (0xffff, note))
                held.add (juce::MidiMessage::getMidiNoteName (note, true, true, getOctaveForMiddleC()));
        return held.isEmpty() ? juce::String::fromUTF8 ("Keine Taste gedrückt") : held.joinIntoString (", ");
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return readOnlyValueHandler (*this, juce::AccessibilityRole::group, [this] { return heldKeys(); });
    }

private:
    juce::MidiKeyboardState& state;
};
} // namespace borstenspiel
