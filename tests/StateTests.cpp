/*
 * Turns processors into state blobs and loads blobs back, checking that a well-formed state sets
 * the parameters and that a malformed one changes nothing. Blobs are either saved by a real
 * processor or built from hand-written text, which gets the same binary wrapping, so that single
 * bytes, entries or tags can be spoiled. The refusal tests share a fixture whose processor stands
 * away from its defaults: each bad blob is loaded into it and the values compared with a snapshot,
 * so a half-applied state shows as clearly as a reset one. The tests of accepted states read the
 * raw parameter values after the load.
 */
#include "support/Render.h"

#include <gtest/gtest.h>

#include <random>

using namespace borstenspiel;

namespace
{
std::vector<float> valuesOf (BorstenspielProcessor& p)
{
    // In the processor's own parameter order, so the lists of two instances can be compared entry
    // by entry, and exactly.
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

// A processor with every parameter away from its default.
void moveEveryParameter (BorstenspielProcessor& p)
{
    // Sets the 13 parameters that a saved state holds. A new parameter needs a line here too: left
    // at its default, it would look the same whether a load restored it, skipped it or reset it.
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
    setParameter (p, "style", 1);
    setParameter (p, "vary", 0.3f);
}

juce::MemoryBlock stateOf (BorstenspielProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Any bytes as the text of a state, wrapped as the framework wraps a state's XML.
juce::MemoryBlock wrapBytes (const std::string& text, uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt writes little-endian. The layout is four bytes of magic, four of length, the text,
    // then a zero that the length does not count: 22 bytes of text are stored with length 22 and
    // take 31 bytes.
    out.writeInt ((int) magic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

juce::MemoryBlock wrapText (const juce::String& text, uint32_t magic = 0x21324356)
{
    // For well-formed text only, since it passes through a juce::String. Cases with raw bytes that
    // are no UTF-8 call wrapBytes themselves.
    return wrapBytes (text.toStdString(), magic);
}

std::string repeated (const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

juce::String paramsXml (const juce::String& root, const juce::String& gainValue)
{
    // The value goes in unescaped, so it must hold no quotes or markup. The call entry is always
    // valid and differs from the 3 that moveEveryParameter sets: if a state with a bad gain were
    // applied in part, call would move to 2.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + "><PARAM id=\"gain\" value=\"" + gainValue +
           "\"/><PARAM id=\"call\" value=\"2.0\"/></" + root + ">";
}

// GoogleTest builds a new fixture for each test, but within one test the same processor takes blob
// after blob, each compared with the one snapshot from the start.
class SavedStateTest : public ::testing::Test
{
protected:
    SavedStateTest()
    {
        // Before the snapshot: at the defaults, a load that wrongly reset everything would go
        // unnoticed.
        moveEveryParameter (processor);
        before = valuesOf (processor);
    }

    // Loads a blob that must be ignored, and checks that nothing moved.
    void expectIgnored (const void* data, int size, const std::string& what)
    {
        processor.setStateInformation (data, size);
        // A fatal assertion leaves only this helper, not the calling loop. Once a blob has moved a
        // parameter, the later ones in that test fail as well, so the first message names the
        // culprit.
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
    // Without a difference beforehand, the comparison after the load would pass even if nothing
    // was loaded.
    ASSERT_NE (valuesOf (fresh), valuesOf (source));
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (valuesOf (fresh), valuesOf (source));
}

TEST (SavedState, IsTheFrameworksBinaryXmlWithOneParamPerParameter)
{
    BorstenspielProcessor p;
    const auto blob = stateOf (p);
    // Must stop the test here: with fewer than nine bytes the unsigned subtraction below would
    // wrap around, and an empty blob has no last byte to read.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("BORSTENSPIEL"));
    // One entry for each parameter, so this count changes with the parameter list.
    EXPECT_EQ (xml->getNumChildElements(), 13);
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_NE (p.parameters.getParameter (child->getStringAttribute ("id")), nullptr);
    }
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.0);
    // Entries hold the plain value, not the normalised one. The float 0.18f widens to about
    // 0.18000000715, so a state that wrote just 0.18 would fail here: the text has to carry the
    // float's full precision.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "stall")->getDoubleAttribute ("value"), 0.18f);
}

// A parameter the stored state does not know yet takes its default: the project sounds as it did.
TEST (SavedState, AnOlderStateWithFewerParametersGivesTheOthersTheirDefaults)
{
    BorstenspielProcessor p;
    // Moved first, so that the defaults expected below can only come from the load: stall, for
    // one, goes from 0.6 back to 0.18.
    moveEveryParameter (p);
    const auto blob = wrapText (paramsXml ("BORSTENSPIEL", "-12.5"));
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gain")->load(), -12.5f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("call")->load(), 2.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("stall")->load(), 0.18f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("release")->load(), 0.18f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("style")->load(), 0.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("vary")->load(), 0.0f);
}

// A choice's entry must name one of its items. One from a later version, whose choice has more, is refused with
// the whole state, as any other entry that names no value: the framework would play its last item instead.
TEST_F (SavedStateTest, ChoiceEntriesThatNameNoItemAreIgnored)
{
    const auto withEntry = [] (const char* id, const char* value)
    {
        // The valid gain comes before the entry under test. A loader that applied entries as it
        // read them would already have moved gain from -7.5 to -3 when it met the bad one.
        return wrapText (juce::String ("<BORSTENSPIEL><PARAM id=\"gain\" value=\"-3.0\"/><PARAM id=\"") + id +
                         "\" value=\"" + value + "\"/></BORSTENSPIEL>");
    };
    // Positions count from 0: style and source have 0 and 1, call has 0 to 3. Values between two
    // items are refused rather than rounded, and 1e1 is ten however it is written.
    const std::pair<const char*, const char*> refused[] = {
        { "style", "2.0" }, { "style", "2" },  { "style", "-1.0" }, { "style", "0.5" },   { "style", "1e1" },
        { "call", "4.0" },  { "call", "3.5" }, { "source", "2.0" }, { "source", "-0.5" },
    };
    for (const auto& [id, value] : refused)
    {
        const auto blob = withEntry (id, value);
        expectIgnored (blob.getData(), (int) blob.getSize(), std::string (id) + "=" + value);
    }

    // The notation does not matter as long as the number is an item's position. The vary entry is
    // no choice and may be a fraction.
    const struct
    {
        const char* id;
        const char* value;
        float loaded;
    } accepted[] = {
        { "style", "1.0", 1.0f }, { "style", "0", 0.0f },   { "style", "1e0", 1.0f },
        { "call", "3.0", 3.0f },  { "source", "-0", 0.0f }, { "vary", "0.75", 0.75f },
    };
    for (const auto& c : accepted)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.value);
        BorstenspielProcessor p;
        moveEveryParameter (p);
        const auto blob = withEntry (c.id, c.value);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue (c.id)->load(), c.loaded);
        // This shows that the state was taken at all: style already stood at 1 and call at 3
        // before the load, so their own checks would pass on an ignored state too.
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gain")->load(), -3.0f);
    }
}

TEST_F (SavedStateTest, StatesCutAtAnyOffsetAreIgnored)
{
    // Left at its defaults, so a cut blob that loaded after all would move the fixture's values.
    BorstenspielProcessor other;
    const auto blob = stateOf (other);
    // Everything short of the full text, down to nothing.
    for (size_t cut = 0; cut < blob.getSize() - 1; ++cut)
        expectIgnored (blob.getData(), (int) cut, "cut at " + std::to_string (cut));
}

TEST_F (SavedStateTest, RandomBytesAreIgnored)
{
    // The fixed seed gives the same blobs in every run, so the round number in a failure message
    // is enough to find the blob again.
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
            // The size check above keeps this from wrapping around and makes room for the eight
            // header bytes. A blob of 9 bytes claims a text of 0, one of 599 a text of 590.
            const uint32_t magic = 0x21324356, length = (uint32_t) bytes.size() - 9;
            std::memcpy (bytes.data(), &magic, 4);
            std::memcpy (bytes.data() + 4, &length, 4);
        }
        expectIgnored (bytes.data(), (int) bytes.size(), "random blob " + std::to_string (round));
    }
    expectIgnored (nullptr, 0, "null");
    // The size is a signed int, so a negative one can arrive along with a valid pointer.
    expectIgnored (bytes.data(), -5, "negative size");
}

TEST_F (SavedStateTest, DamagedWrappingOrForeignStatesAreIgnored)
{
    BorstenspielProcessor other;
    auto blob = stateOf (other);
    const int size = (int) blob.getSize();

    // Each case spoils its own copy in one place, so no other damage can be the reason for the
    // refusal.
    auto wrongMagic = blob;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x01;
    expectIgnored (wrongMagic.getData(), size, "wrong magic");

    auto longerThanData = blob;
    // The true length is nine less. After the eight header bytes, a text this long would run eight
    // bytes past the end of the blob.
    const uint32_t claimed = (uint32_t) size;
    std::memcpy (static_cast<char*> (longerThanData.getData()) + 4, &claimed, 4);
    expectIgnored (longerThanData.getData(), size, "length beyond the data");

    auto zeroInside = blob;
    // The middle of the blob lies well inside the text, and the header's length still counts the
    // bytes after the zero.
    static_cast<char*> (zeroInside.getData())[size / 2] = 0;
    expectIgnored (zeroInside.getData(), size, "zero byte inside the text");

    // The entries inside are valid, so only the root's name can be the reason. It has to match in
    // case as well.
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
    for (const auto* value : { "abc", "", "nan", "inf", "-inf", "1.0x", "1e999", " ", "0x",
                               // Found by fuzzing: the framework reads any exponent past 309 as infinity.
                               "0e999",
                               // Beyond a float, which the parameter converts the value to.
                               "1e39", "-3.5e38",
                               // An exponent whose digits overflow the framework's reader.
                               "0e99999999999",
                               // Hexadecimal, which the framework reads as 0.
                               "0x10", "-0x1p3",
                               // Not quite numbers.
                               "1e", ".", "-", "+-1", "1.5 ", " 1.5", "1,5", "1..5", "1e+-5" })
    {
        const auto blob = wrapText (paramsXml ("BORSTENSPIEL", value));
        expectIgnored (blob.getData(), (int) blob.getSize(), std::string ("value=") + value);
    }

    // An entry that is there but incomplete spoils the state, unlike a parameter with no entry at
    // all, which takes its default.
    const auto noValue = wrapText ("<BORSTENSPIEL><PARAM id=\"gain\"/></BORSTENSPIEL>");
    expectIgnored (noValue.getData(), (int) noValue.getSize(), "no value attribute");

    const auto noId = wrapText ("<BORSTENSPIEL><PARAM value=\"2\"/></BORSTENSPIEL>");
    expectIgnored (noId.getData(), (int) noId.getSize(), "no id attribute");
}

TEST (SavedState, ParameterValuesInAnyDecimalNotationLoad)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "-12.5", -12.5f }, { "-1.25e1", -12.5f }, { "-125E-1", -12.5f },  { "-.5", -0.5f },
        { "-6.", -6.0f },    { "+2", 2.0f },        { "-1.5e+000", -1.5f }, { "-00000000000000000000004.5", -4.5f },
    };
    // Each instance is new, with gain at 0. No case expects 0, so an ignored state cannot pass.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        BorstenspielProcessor p;
        const auto blob = wrapText (paramsXml ("BORSTENSPIEL", c.text));
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gain")->load(), c.value);
    }
}

// The framework's parser takes the text for UTF-8 with well-formed references, and steps past its end or keeps
// bytes that are no UTF-8 where it is not: such a state is ignored before the framework reads it.
TEST_F (SavedStateTest, TextTheFrameworkWouldMisreadIsIgnored)
{
    // The extra attribute does no harm in itself: the good states at the end carry it too and
    // load. What is refused is the content put into it.
    const auto withNote = [] (const std::string& note)
    { return "<BORSTENSPIEL note=\"" + note + "\"><PARAM id=\"gain\" value=\"-3.0\"/></BORSTENSPIEL>"; };

    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "found by fuzzing: lead bytes of no character in the declaration",
          "<?\xffn\xff\xff\xff\xff\xff\xff\xff\"?>>" },
        { "found by fuzzing: a character reference the text ends in", "<L>&#x1" },
        { "a reference cut short at the end of a state", "<BORSTENSPIEL><PARAM id=\"gain\" value=\"-3.0\"/>&#x" },
        { "a character cut short at the end", withNote ("ok") + "\xf0\x9f" },
        { "Latin-1", withNote ("s\xfc\xdf") },
        { "a continuation byte alone", withNote ("\x80") },
        { "found by fuzzing: a character in more bytes than it needs", withNote ("\xc0\xad") },
        { "half a surrogate pair", withNote ("\xed\xa0\x80") },
        { "a reference to a number beyond Unicode", withNote ("&#xFFFFFFFF;") },
        { "a reference to half a surrogate pair", withNote ("&#xD800;") },
        { "a reference to the zero character", withNote ("&#0;") },
        { "a reference without its semicolon", withNote ("a &amp b") },
        { "a reference to a name the state cannot define", withNote ("&pig;") },
        { "found by fuzzing: an instruction before text inside an element, on which the framework's parser "
          "never ends",
          "<BORSTENSPIEL><?pig?>oink<PARAM id=\"gain\" value=\"-3.0\"/></BORSTENSPIEL>" },
        { "elements nested deeper than the framework's parser has stack for",
          "<BORSTENSPIEL><PARAM id=\"gain\" value=\"-3.0\"/>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) +
              "</BORSTENSPIEL>" },
        { "elements nested deeper than a state needs, a quoted value hiding nothing",
          "<BORSTENSPIEL><PARAM id=\"gain\" value=\"-3.0\"/>" + repeated ("<a b=\"/>\">", 65) + repeated ("</a>", 65) +
              "</BORSTENSPIEL>" },
        { "a document type", "<!DOCTYPE BORSTENSPIEL>" + withNote ("ok") },
        { "an instruction after the declaration",
          "<?xml version=\"1.0\"?><?pig?><BORSTENSPIEL><PARAM id=\"gain\" value=\"-3.0\"/></BORSTENSPIEL>" },
    };
    for (const auto& c : cases)
    {
        // As raw bytes, since several of these texts are deliberately no valid UTF-8.
        const auto blob = wrapBytes (c.text);
        expectIgnored (blob.getData(), (int) blob.getSize(), c.what);
    }

    // The same state with UTF-8, references the framework writes, and nesting, comments and CDATA within reason
    // loads.
    const auto good =
        wrapBytes ("<?xml version=\"1.0\"?>" +
                   withNote ("s\xc3\xbc\xc3\x9f &#228;&#xDF; &amp;&lt;&gt;&quot;&apos; \xf0\x9f\x90\x96") +
                   "<!-- <a> --><![CDATA[<a>]]>");
    std::string nested = withNote ("ok");
    // The last closing tag is the root's, so the 63 elements land inside it: 64 levels with the
    // root, which load, while 65 inside the root are refused above. The quoted /> must not be
    // taken for the end of a tag.
    nested.insert (nested.rfind ("</"), repeated ("<a b='/>'>", 63) + repeated ("</a>", 63));
    for (const auto& blob : { good, wrapBytes (nested) })
    {
        // The first good state leaves gain at -3, so without this reset the second could be
        // ignored and still pass.
        setParameter (processor, "gain", -7.5f);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("gain")->load(), -3.0f);
    }
}
