// States a host hands back to the instrument, of any bytes: read, their tuning taken out, and what was read
// saved and read again as the instrument does.

#include "TuningPromises.h"
#include "engine/Parameters.h"
#include "engine/SavedState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

using namespace borstenspiel;

namespace
{
// The processor's state type, the root element of every state it saves.
const juce::Identifier stateType { "BORSTENSPIEL" };

// A state saved as the processor saves it, through the framework's AudioProcessor::copyXmlToBinary: a marker,
// the text's length, the text on one line and a closing zero byte.
juce::MemoryBlock saved (const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (0);
        state.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    const auto textLength = (juce::uint32) block.getSize() - 9;
    for (int i = 0; i < 4; ++i)
        block[(size_t) (4 + i)] = (char) (textLength >> (8 * i));
    return block;
}

// The instrument keeps a state as its parameter tree, which holds elements and attributes but no text, and saves
// it from there. (The framework's single-line writer also fails on text before an element with long attributes.)
void dropText (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropText (*child);
}

// Every parameter entry reaches a parameter as a float, through the framework's conversions of attributes to
// properties and of properties to floats; a choice's names one of its items.
void checkParameterValues (const juce::XmlElement& state)
{
    for (const auto* child : state.getChildIterator())
    {
        if (! child->hasTagName ("PARAM") && ! child->hasAttribute ("id"))
            continue;
        fuzzExpect (child->hasAttribute ("id") && child->hasAttribute ("value"),
                    "a parameter entry names its parameter and value");
        juce::NamedValueSet properties;
        properties.setFromXmlAttributes (*child);
        const float value = properties["value"];
        fuzzExpect (std::isfinite (value), "a parameter entry's value is a finite float");
        const auto* parameter = Parameters::withId (child->getStringAttribute ("id").toStdString());
        if (parameter != nullptr && parameter->isChoice())
            fuzzExpect (value == std::floor (value) && value >= 0.0f && value <= parameter->range.end,
                        "a choice's entry names one of its items");
    }
}

// Tunings that play and show the same: the same texts, the names of the files there are, the same pitches.
// (Standard tuning is saved as no tuning at all, so the name of a file that is not there does not come back.)
bool sameTuning (const Tuning& a, const Tuning& b)
{
    return a.scaleText == b.scaleText && a.mapText == b.mapText && a.standard == b.standard &&
           (a.scaleText.empty() || a.scaleName == b.scaleName) && (a.mapText.empty() || a.mapName == b.mapName) &&
           a.pitches.semitones == b.pitches.semitones && a.pitches.mapped == b.pitches.mapped;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto state = SavedState::parse (data, (int) size, stateType);
    if (state == nullptr)
        return 0;
    fuzzExpect (state->getTagName() == stateType.toString(), "a state read is the instrument's own");
    checkParameterValues (*state);

    const bool hadTuning = state->getChildByName ("TUNING") != nullptr;
    const auto tuning = SavedState::takeTuning (*state);
    if (! tuning)
    {
        fuzzExpect (hadTuning, "only a damaged tuning makes a state unusable once it has been read");
        return 0;
    }
    fuzzExpect (state->getChildByName ("TUNING") == nullptr, "the tuning was taken out of the state");
    fuzzExpect (hadTuning || tuning->standard, "a state without a tuning plays in standard tuning");
    if (! tuning->standard)
        TuningPromises::checkTuning (*tuning, tuning->scaleText, tuning->mapText);

    // Saved as the instrument saves it, it reads again, as it was.
    dropText (*state);
    if (! tuning->standard)
        SavedState::addTuning (*state, *tuning);
    const auto blob = saved (*state);
    auto again = SavedState::parse (blob.getData(), (int) blob.getSize(), stateType);
    fuzzExpect (again != nullptr, "a state that was read reads again once saved");
    fuzzExpect (again->isEquivalentTo (state.get(), false), "a state saved and read again is the same state");
    const auto tuningAgain = SavedState::takeTuning (*again);
    fuzzExpect (tuningAgain.has_value() && sameTuning (*tuning, *tuningAgain),
                "a tuning saved and read again is the same tuning");
    return 0;
}
