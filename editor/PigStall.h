#pragma once

#include "voice/Call.h"
#include "voice/KeyPitches.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace borstenspiel
{
// The texts and sizes of the pig pen, kept apart from the drawing so that they can be checked on their own.
namespace PigPen
{
inline constexpr int numPens = 7;
inline constexpr int lowestNote = 24;   // C1, the first note of the largest pig
inline constexpr int highestNote = 107; // B7, the last note of the smallest pig

float pigScaleForPen (int pen);
// Note name with sharps and middle C as C4; empty outside 0..127.
juce::String noteLabel (int note);
// The frequency a note sounds in a tuning: one decimal below 100 Hz, whole hertz above; empty for a note the
// tuning leaves silent.
juce::String frequencyText (int note, const KeyPitches& pitches = KeyPitches::standard());
// "Grunz!", "Oink!", "Quiiiek!" for a grunt, an oink and a squeal, empty for anything else.
juce::String callBubbleText (Call call);
// The first line of a pig's bubble: the chosen call, or for "Nach Alter" the call the note's key gives.
juce::String bubbleCallLine (Call chosen, int note);
// The second line: the key's name and the frequency it sounds, e.g. "C4 · 262 Hz"; empty for a silent key.
juce::String bubbleDetailLine (int note, const KeyPitches& pitches = KeyPitches::standard());
// The pen's name for the pig of a pen, from "Eber" (C1) to "Spanferkel" (C7).
juce::String penName (int pen);
// What the pen shows in words, for a screen reader: each calling pig with its bubble, or that all are quiet.
juce::String callingPigsText (const std::array<int32_t, numPens>& heldNotes, Call chosen,
                              const KeyPitches& pitches = KeyPitches::standard());
} // namespace PigPen

// The animated pig pen: one pig per octave from C1 to B7 that calls while a key of its octave is held that the
// tuning lets sound. It only looks: it reads the keyboard state and the "call" value, takes no mouse input and
// keeps nothing saved. To a screen reader it is an image whose value says which pigs are calling.
class PigStall : public juce::Component, private juce::Timer
{
public:
    PigStall (juce::MidiKeyboardState& keyboardState, const std::atomic<float>* callChoice);
    ~PigStall() override;

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Which pigs are calling, in words.
    juce::String callingPigs() const;

    // The tuning's pitches: which keys sound, and what the bubbles say they sound at.
    void setKeyPitches (const KeyPitches& pitches);

private:
    friend struct PigStallInspector;

    // Where one pen lies in the view: its column, its pig's ground point and size.
    struct PenPlace
    {
        float columnLeft, columnWidth, pigX, ground, scale;
    };

    void timerCallback() override;
    void updateActivity (float factor);
    void drawPig (juce::Graphics& g, juce::Point<float> groundPoint, float scale, int pen, float activity) const;
    void drawBubble (juce::Graphics& g, int pen, const PenPlace& place, Call chosen) const;
    Call chosenCall() const;

    juce::MidiKeyboardState& keyboardState;
    const std::atomic<float>* callChoice;
    KeyPitches keyPitches = KeyPitches::standard();
    std::array<float, PigPen::numPens> activity {};
    std::array<int32_t, PigPen::numPens> lastNote { -1, -1, -1, -1, -1, -1, -1 };
    std::array<int32_t, PigPen::numPens> heldNote { -1, -1, -1, -1, -1, -1, -1 };
    juce::String spokenCalls; // what a screen reader was last told
    float phase = 0.0f;
    bool wasAnimating = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PigStall)
};
} // namespace borstenspiel
