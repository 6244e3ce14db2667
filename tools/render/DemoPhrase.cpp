#include "render/DemoPhrase.h"

#include "engine/Parameters.h"

namespace borstenspiel
{
namespace
{
struct PhraseNote
{
    double start, length; // seconds
    int key;
    float velocity;
};

// With the call "Nach Alter" the key picks the call: grunts below 48, oinks from 48 to 71, squeals from 72.
const PhraseNote phrase[] = {
    // a sow rooting about
    { 0.00, 0.40, 36, 0.80f },
    { 0.55, 0.35, 41, 0.70f },
    { 1.05, 0.50, 43, 0.90f },
    { 1.75, 0.60, 38, 0.80f },
    // oinks climbing
    { 2.60, 0.35, 55, 0.80f },
    { 3.10, 0.35, 60, 0.90f },
    { 3.60, 0.30, 64, 0.80f },
    { 4.05, 0.60, 67, 1.00f },
    // out of breath: long calls that pant
    { 4.90, 0.80, 52, 0.70f },
    { 5.90, 0.90, 45, 0.80f },
    // piglets squealing
    { 7.00, 0.30, 76, 0.90f },
    { 7.40, 0.30, 79, 1.00f },
    { 7.80, 0.70, 84, 1.00f },
    // the whole pen at once
    { 8.70, 0.80, 40, 0.90f },
    { 8.70, 0.80, 60, 0.80f },
    { 8.70, 0.80, 81, 0.90f },
};

constexpr double breathyFrom = 4.80;
constexpr double breathyUntil = 6.95;
constexpr float breathyBreath = 0.35f;
} // namespace

namespace DemoPhrase
{
Performance create (float steadyBreath)
{
    Performance performance;
    for (const auto& note : phrase)
    {
        performance.midi.addEvent (juce::MidiMessage::noteOn (1, note.key, note.velocity), note.start);
        performance.midi.addEvent (juce::MidiMessage::noteOff (1, note.key), note.start + note.length);
    }
    performance.midi.updateMatchedPairs();

    performance.moves.push_back ({ breathyFrom, Parameters::breath.id, breathyBreath });
    performance.moves.push_back ({ breathyUntil, Parameters::breath.id, steadyBreath });
    return performance;
}
} // namespace DemoPhrase
} // namespace borstenspiel
