#include "support/Render.h"

#include <gtest/gtest.h>

#include <random>

using namespace borstenspiel;

namespace
{
std::vector<float> valuesOf (BorstenspielProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

// A processor with every parameter away from its default.
void moveEveryParameter (BorstenspielProcessor& p)
{
    setParameter (p, "call", 3);
    setParameter (p, "source", 1);
    setParameter (p, "tune", 0.25f);
    setParameter (p, "spike", 0.9f);
    setParameter (p, "age", -0.7f);
    setParameter (p, "rough", 0.1f);
    setParameter (p, "snout", 0.8f);
    setParameter (p, "breath", 0.4f);
    setParameter (p, "release", 1.3f);
    setParameter (p, "stall", 0.6f);
    setParameter (p, "gain", -7.5f);
}

juce::MemoryBlock stateOf (BorstenspielProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock wrapText (const juce::String& text, uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    const auto utf8 = text.toRawUTF8();
    const auto length = (int) std::strlen (utf8);
    out.writeInt (length);
    out.write (utf8, (size_t) length);
    out.writeByte (0);
    return block;
}

juce::String paramsXml (const juce::String& root, const juce::String& gainValue)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + "><PARAM id=\"gain\" value=\"" + gainValue +
           "\"/><PARAM id=\"call\" value=\"2.0\"/></" + root + ">";
}

class SavedStateTest : public ::testing::Test
{
protected:
    SavedStateTest()
    {
        moveEveryParameter (processor);
        before = valuesOf (processor);
    }

    // Loads a blob that must be ignored, and checks that nothing moved.
    void expectIgnored (const void* data, int size, const std::string& what)
    {
        processor.setStateInformation (data, size);
        ASSERT_EQ (valuesOf (processor), before) << what;
    }

    BorstenspielProcessor processor;
    std::vector<float> before;
};
} // namespace

TEST (SavedState, RoundTripsIntoAFreshInstance)
{
    BorstenspielProcessor source;
    moveEveryParameter (source);
    const auto blob = stateOf (source);

    BorstenspielProcessor fresh;
    ASSERT_NE (valuesOf (fresh), valuesOf (source));
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (valuesOf (fresh), valuesOf (source));
}

TEST (SavedState, IsTheFrameworksBinaryXmlWithOneParamPerParameter)
{
    BorstenspielProcessor p;
    const auto blob = stateOf (p);
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("BORSTENSPIEL"));
    EXPECT_EQ (xml->getNumChildElements(), 11);
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_NE (p.parameters.getParameter (child->getStringAttribute ("id")), nullptr);
    }
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.0);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "stall")->getDoubleAttribute ("value"), 0.18f);
}

// A parameter the stored state does not know yet takes its default: the project sounds as it did.
TEST (SavedState, AnOlderStateWithFewerParametersGivesTheOthersTheirDefaults)
{
    BorstenspielProcessor p;
    moveEveryParameter (p);
    const auto blob = wrapText (paramsXml ("BORSTENSPIEL", "-12.5"));
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gain")->load(), -12.5f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("call")->load(), 2.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("stall")->load(), 0.18f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("release")->load(), 0.18f);
}

TEST_F (SavedStateTest, StatesCutAtAnyOffsetAreIgnored)
{
    BorstenspielProcessor other;
    const auto blob = stateOf (other);
    // Everything short of the full text, down to nothing.
    for (size_t cut = 0; cut < blob.getSize() - 1; ++cut)
        expectIgnored (blob.getData(), (int) cut, "cut at " + std::to_string (cut));
}

TEST_F (SavedStateTest, RandomBytesAreIgnored)
{
    std::mt19937 rng (1234);
    std::vector<char> bytes;
    for (int round = 0; round < 3000; ++round)
    {
        bytes.resize ((size_t) (rng() % 600));
        for (auto& b : bytes)
            b = (char) rng();
        // Half the blobs carry a valid header so the parser sees the rubbish.
        if (round % 2 == 0 && bytes.size() > 8)
        {
            const uint32_t magic = 0x21324356, length = (uint32_t) bytes.size() - 9;
            std::memcpy (bytes.data(), &magic, 4);
            std::memcpy (bytes.data() + 4, &length, 4);
        }
        expectIgnored (bytes.data(), (int) bytes.size(), "random blob " + std::to_string (round));
    }
    expectIgnored (nullptr, 0, "null");
    expectIgnored (bytes.data(), -5, "negative size");
}

TEST_F (SavedStateTest, DamagedWrappingOrForeignStatesAreIgnored)
{
    BorstenspielProcessor other;
    auto blob = stateOf (other);
    const int size = (int) blob.getSize();

    auto wrongMagic = blob;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x01;
    expectIgnored (wrongMagic.getData(), size, "wrong magic");

    auto longerThanData = blob;
    const uint32_t claimed = (uint32_t) size;
    std::memcpy (static_cast<char*> (longerThanData.getData()) + 4, &claimed, 4);
    expectIgnored (longerThanData.getData(), size, "length beyond the data");

    auto zeroInside = blob;
    static_cast<char*> (zeroInside.getData())[size / 2] = 0;
    expectIgnored (zeroInside.getData(), size, "zero byte inside the text");

    for (const auto* root : { "OTHERPLUGIN", "borstenspiel", "PARAM" })
    {
        const auto foreign = wrapText (paramsXml (root, "-3.0"));
        expectIgnored (foreign.getData(), (int) foreign.getSize(), root);
    }

    const auto notXml = wrapText ("this is not xml at all");
    expectIgnored (notXml.getData(), (int) notXml.getSize(), "plain text");
}

TEST_F (SavedStateTest, ParameterEntriesWithoutAFiniteNumberAreIgnored)
{
    for (const auto* value : { "abc", "", "nan", "inf", "-inf", "1.0x", "1e999", " ", "0x" })
    {
        const auto blob = wrapText (paramsXml ("BORSTENSPIEL", value));
        expectIgnored (blob.getData(), (int) blob.getSize(), std::string ("value=") + value);
    }

    const auto noValue = wrapText ("<BORSTENSPIEL><PARAM id=\"gain\"/></BORSTENSPIEL>");
    expectIgnored (noValue.getData(), (int) noValue.getSize(), "no value attribute");

    const auto noId = wrapText ("<BORSTENSPIEL><PARAM value=\"2\"/></BORSTENSPIEL>");
    expectIgnored (noId.getData(), (int) noId.getSize(), "no id attribute");
}
