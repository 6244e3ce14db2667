// Fingerprints of what the instrument makes: the samples of a fixed phrase for both sources, and the bytes of
// its saved states, held to checksums recorded from the shipped 1.0.0 instrument. Any change to the sound or
// to the saved state, however small, shows here; a change meant to alter them must record new checksums. The
// phrase with its knobs still sounds as the 1.0.0 instrument made it; with its knobs moved while notes sound, its
// checksums changed once, when knobs began to glide to where they are set rather than jump. The saved state's
// changed once, when the playing style and the variance were added: two parameters more in every state, and
// nothing else.

#include "support/Render.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace borstenspiel;

namespace
{
// FNV-1a over the bytes, 64 bits: enough to tell any changed sample apart.
uint64_t checksum (const void* data, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const uint8_t*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

uint64_t checksumOf (const std::vector<std::vector<float>>& channels)
{
    uint64_t hash = 0;
    for (const auto& channel : channels)
        hash = hash * 31u + checksum (channel.data(), channel.size() * sizeof (float));
    return hash;
}

juce::MidiMessage bend (int position)
{
    return juce::MidiMessage::pitchWheel (1, position);
}

// Six seconds in blocks of an awkward length: notes across all three calls' keys, held and overlapping, with
// breath, pitch bends, the mod wheel and (unless still) knobs moved while notes sound.
std::vector<std::vector<float>> renderPhrase (bool realPigs, double rate, bool knobsStill = false)
{
    BorstenspielProcessor processor;
    setParameter (processor, "source", realPigs ? 1.0f : 0.0f);
    setParameter (processor, "breath", 0.5f);
    setParameter (processor, "stall", 0.3f);
    Renderer render (processor, rate, 333);

    const int second = (int) rate;
    const std::vector<std::pair<int, std::function<void()>>> knobMoves = {
        { second, [&] { setParameter (processor, "rough", 0.8f); } },
        { 2 * second, [&] { setParameter (processor, "call", 2.0f); } },
        { 3 * second, [&] { setParameter (processor, "tune", 0.3f); } },
        { 3 * second, [&] { setParameter (processor, "age", -0.6f); } },
        { 4 * second, [&] { setParameter (processor, "snout", 0.9f); } },
        { 4 * second, [&] { setParameter (processor, "gain", -4.0f); } },
        { 5 * second, [&] { setParameter (processor, "release", 0.6f); } },
        { 5 * second, [&] { setParameter (processor, "spike", 0.1f); } },
    };
    const std::vector<std::pair<int, juce::MidiMessage>> events = {
        { 0, on (40, 0.9f) },
        { second / 4, on (60, 0.7f) },
        { second / 2, on (84, 1.0f) },
        { second / 2, modWheel (90) },
        { second, bend (12000) },
        { 5 * second / 4, off (40) },
        { 3 * second / 2, bend (4000) },
        { 2 * second, on (30, 0.5f) },
        { 2 * second, off (60) },
        { 5 * second / 2, on (96, 0.8f) },
        { 3 * second, off (84) },
        { 3 * second, bend (8192) },
        { 3 * second, modWheel (0) },
        { 7 * second / 2, on (52, 0.6f) },
        { 4 * second, off (30) },
        { 9 * second / 2, off (96) },
        { 5 * second, off (52) },
    };

    const int blockSize = 333;
    for (int start = 0; start < 6 * second; start += blockSize)
    {
        const int length = std::min (blockSize, 6 * second - start);
        for (const auto& [at, move] : knobMoves)
            if (at >= start && at < start + length && ! knobsStill)
                move();
        MidiEvents blockEvents;
        for (const auto& [at, message] : events)
            if (at >= start && at < start + length)
                blockEvents.emplace_back (at - start, message);
        render.block (length, blockEvents);
    }
    return render.rendered;
}

juce::MemoryBlock stateOf (BorstenspielProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A state saved by the 1.0.0 instrument with every parameter away from its default.
const char* const savedState =
    "VkMyIQECAAA8P3htbCB2ZXJzaW9uPSIxLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8Qk9SU1RFTlNQSUVMPjxQQVJBTSBpZD0iYWdlIiB2YWx1ZT0i"
    "LTAuNjk5OTk5OTg4MDc5MDcxIi8+PFBBUkFNIGlkPSJicmVhdGgiIHZhbHVlPSIwLjQwMDAwMDAwNTk2MDQ2NDUiLz48UEFSQU0gaWQ9ImNhbGwi"
    "IHZhbHVlPSIzLjAiLz48UEFSQU0gaWQ9ImdhaW4iIHZhbHVlPSItNy41Ii8+PFBBUkFNIGlkPSJyZWxlYXNlIiB2YWx1ZT0iMS4zMDAwMDAwNzE1"
    "MjU1NzQiLz48UEFSQU0gaWQ9InJvdWdoIiB2YWx1ZT0iMC4xMDAwMDAwMDE0OTAxMTYxIi8+PFBBUkFNIGlkPSJzbm91dCIgdmFsdWU9IjAuODAw"
    "MDAwMDExOTIwOTI5Ii8+PFBBUkFNIGlkPSJzb3VyY2UiIHZhbHVlPSIxLjAiLz48UEFSQU0gaWQ9InNwaWtlIiB2YWx1ZT0iMC45MDAwMDAwMzU3"
    "NjI3ODY5Ii8+PFBBUkFNIGlkPSJzdGFsbCIgdmFsdWU9IjAuNjAwMDAwMDIzODQxODU3OSIvPjxQQVJBTSBpZD0idHVuZSIgdmFsdWU9IjAuMjUi"
    "Lz48L0JPUlNURU5TUElFTD4A";
} // namespace

TEST (Fingerprint, ThePhraseWithItsKnobsMovedGlidesAsRecorded)
{
    struct Case
    {
        bool realPigs;
        double rate;
        uint64_t expected;
    };
    const Case cases[] = {
        { false, 48000.0, 0x5dcaef20eedd5086ull },
        { true, 48000.0, 0x1f919b2eb4add870ull },
        { false, 44100.0, 0x0a8b6ac8244a1a91ull },
        { true, 44100.0, 0xae210316e159f922ull },
    };
    for (const auto& c : cases)
    {
        const auto rendered = renderPhrase (c.realPigs, c.rate);
        EXPECT_EQ (checksumOf (rendered), c.expected) << (c.realPigs ? "Echte Schweine" : "Synthese") << " at "
                                                      << c.rate << " Hz: 0x" << std::hex << checksumOf (rendered);
    }
}

// The same phrase with the knobs left where they start: what no automation touches. Recorded from the instrument
// whose moving phrase still gave the 1.0.0 checksums above.
TEST (Fingerprint, ThePhraseWithItsKnobsStillSoundsExactlyAsTheShippedInstrumentMadeIt)
{
    struct Case
    {
        bool realPigs;
        double rate;
        uint64_t expected;
    };
    const Case cases[] = {
        { false, 48000.0, 0xaf34a14490865811ull },
        { true, 48000.0, 0x55b9c0ab082bc62bull },
        { false, 44100.0, 0xbc46f46c3dfd7d0dull },
        { true, 44100.0, 0x18650dad1623a179ull },
    };
    for (const auto& c : cases)
    {
        const auto rendered = renderPhrase (c.realPigs, c.rate, true);
        EXPECT_EQ (checksumOf (rendered), c.expected) << (c.realPigs ? "Echte Schweine" : "Synthese") << " at "
                                                      << c.rate << " Hz: 0x" << std::hex << checksumOf (rendered);
    }
}

namespace
{
// The text of a state and the state that wraps it, as the framework wraps a state's XML.
std::string textOf (const void* state, size_t size)
{
    return std::string (static_cast<const char*> (state) + 8, size - 9);
}

juce::MemoryBlock wrapped (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}
} // namespace

TEST (Fingerprint, SavedStatesAreExactlyAsTheShippedInstrumentWroteThem)
{
    BorstenspielProcessor processor;
    const auto fresh = stateOf (processor);
    EXPECT_EQ (checksum (fresh.getData(), fresh.getSize()), 0x456b96050030072dull)
        << "default state: 0x" << std::hex << checksum (fresh.getData(), fresh.getSize());
    // Without the entries of "style" and "vary", the parameters added since, it is the 1.0.0 instrument's.
    auto withoutAddedSince = textOf (fresh.getData(), fresh.getSize());
    for (const std::string entry : { "<PARAM id=\"style\" value=\"0.0\"/>", "<PARAM id=\"vary\" value=\"0.0\"/>" })
    {
        const auto at = withoutAddedSince.find (entry);
        ASSERT_NE (at, std::string::npos) << entry;
        withoutAddedSince.erase (at, entry.size());
    }
    const auto shippedDefault = wrapped (withoutAddedSince);
    EXPECT_EQ (checksum (shippedDefault.getData(), shippedDefault.getSize()), 0xa93dcd375656847aull)
        << withoutAddedSince;

    // A state the 1.0.0 instrument saved loads, the parameters added since at their defaults however they were
    // set, and is saved again byte for byte, their entries after the others.
    setParameter (processor, "style", 1.0f);
    setParameter (processor, "vary", 0.5f);
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, savedState));
    processor.setStateInformation (decoded.getData(), (int) decoded.getDataSize());
    EXPECT_EQ (processor.parameters.getParameter ("style")->getCurrentValueAsText(), juce::String ("Gestimmt"));
    EXPECT_EQ (processor.parameters.getParameter ("vary")->getCurrentValueAsText(), juce::String ("0 %"));
    const auto again = stateOf (processor);
    auto expected = textOf (decoded.getData(), decoded.getDataSize());
    expected.insert (expected.rfind ("</BORSTENSPIEL>"),
                     "<PARAM id=\"style\" value=\"0.0\"/><PARAM id=\"vary\" value=\"0.0\"/>");
    const auto expectedState = wrapped (expected);
    EXPECT_EQ (juce::Base64::toBase64 (again.getData(), again.getSize()),
               juce::Base64::toBase64 (expectedState.getData(), expectedState.getSize()))
        << textOf (again.getData(), again.getSize());
    EXPECT_EQ (processor.parameters.getParameter ("call")->getCurrentValueAsText(), juce::String ("Quieken"));
    EXPECT_EQ (processor.parameters.getParameter ("gain")->getCurrentValueAsText(), juce::String ("-7.5 dB"));
}
