/*
 * Checks the recorded pig calls from the embedded bytes to the sound, and the other embedded
 * resources beside them. The recordings are first decoded directly, then looked at as the
 * processor holds them, and finally played through playRealPigs(), which tells which model the
 * sounding voices took. Damaged or empty bytes go in through the inspector's reloadCalls() to
 * exercise the fallback to the synthetic pig. The remaining tests examine the badge as text, XML
 * and pixels, and compare the credits with files read from the source tree, which must therefore
 * be present when the tests run. Tests that need a processor make their own, so no state passes
 * between them.
 */
#include "editor/RecordingCredits.h"
#include "engine/Parameters.h"
#include "support/ProcessorInspector.h"
#include "support/Render.h"
#include "support/Text.h"
#include "voice/PigSynthVoice.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace borstenspiel;

namespace
{
// The block holds a copy, so a test can damage it without touching the embedded data that the
// other tests read.
juce::MemoryBlock bytesOf (const char* data, int size)
{
    return { data, (size_t) size };
}

juce::MemoryBlock shippedGrunt()
{
    return bytesOf (BinaryData::piggruntmardun_ogg, BinaryData::piggruntmardun_oggSize);
}

juce::MemoryBlock shippedSqueal()
{
    return bytesOf (BinaryData::pigletsquealquillbrook_flac, BinaryData::pigletsquealquillbrook_flacSize);
}

// The first bytes overwritten, so that no decoder recognises the stream.
juce::MemoryBlock withBrokenHeader (juce::MemoryBlock bytes)
{
    // Ogg and FLAC streams both begin with a four-byte signature, which lies well within the 64
    // bytes overwritten. The minimum keeps the write inside blocks shorter than that. The block
    // was passed by value, so the caller's bytes stay whole.
    std::memset (bytes.getData(), 0x5a, std::min<size_t> (64, bytes.getSize()));
    return bytes;
}

// Returns the peak regardless of sign. An empty call gives 0, and its null data is not touched.
float largestMagnitude (const CallSample& call)
{
    float largest = 0.0f;
    for (int i = 0; i < call.numSamples; ++i)
        largest = std::max (largest, std::abs (call.data[i]));
    return largest;
}

// Splits at the whole separator, unlike JUCE's token functions, which break at any one of the
// given characters. "a · b" split at " · " gives "a" and "b"; a text without the separator comes
// back as a single part, and one that ends with it gets an empty last part. The separator must not
// be empty, or the search would not advance.
juce::StringArray split (juce::String text, const juce::String& separator)
{
    juce::StringArray parts;
    for (int at = text.indexOf (separator); at >= 0; at = text.indexOf (separator))
    {
        parts.add (text.substring (0, at));
        text = text.substring (at + separator.length());
    }
    parts.add (text);
    return parts;
}

// Three notes, a grunt, an oink and a squeal, with "Echte Schweine" chosen: which model each voice took, and
// how loud the result is.
struct PlayedNotes
{
    int recorded = 0, synthetic = 0;
    double level = 0.0;
};

// Leaves the three keys held while it inspects the voices, because a voice that has finished is no
// longer active and would not be counted.
PlayedNotes playRealPigs (BorstenspielProcessor& p)
{
    setParameter (p, Parameters::source.id, 1.0f);
    Renderer r (p, 48000.0, 512);
    // All three notes start at the first sample of the block: 40 for the grunt, 60 for the oink
    // and 84 for the squeal.
    r.block (512, { { 0, on (40) }, { 0, on (60) }, { 0, on (84) } });
    r.run (24000);

    PlayedNotes played;
    auto& synth = ProcessorInspector { p }.synth();
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        // The cast is unchecked and relies on the synthesiser holding nothing but PigSynthVoice
        // objects.
        const auto& voice = *static_cast<PigSynthVoice*> (synth.getVoice (i));
        // Idle voices are skipped, so the two counts add up to the number of sounding voices,
        // which is 3 when each note has one voice.
        if (voice.isVoiceActive())
            ++(voice.usesRecordedModel() ? played.recorded : played.synthetic);
    }
    // Measuring begins at sample 4800, which is 0.1 s at 48 kHz, so the onset of the calls does
    // not weigh on the level.
    played.level = Audio::rms (r.channel (0), 4800, r.channel (0).size());
    return played;
}

// Describes a call without a recording. The floats are compared exactly because they must be the
// untouched starting values and not the result of a calculation.
void expectInitial (const CallSample& call)
{
    EXPECT_EQ (call.data, nullptr);
    EXPECT_EQ (call.numSamples, 0);
    EXPECT_EQ (call.sampleRate, 48000.0f);
    EXPECT_EQ (call.rootHz, 261.63f);
    EXPECT_EQ (call.loopStartSeconds, 0.0f);
    EXPECT_EQ (call.loopEndSeconds, 0.0f);
}
} // namespace

TEST (CallSampleBank, TheEmbeddedRecordingsDecodeInTheirShippedFormats)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The grunt lasts 28889 / 44100, about 0.66 s, and the squeal 137211 / 96000, about 1.43 s. A
    // replaced or re-encoded file shows up here before it disturbs the loop points checked in the
    // next test.
    const struct
    {
        juce::MemoryBlock bytes;
        const char* format;
        double rate;
        juce::int64 length;
        unsigned int bits;
    } recordings[] = {
        { shippedGrunt(), "Ogg-Vorbis file", 44100.0, 28889, 16 },
        { shippedSqueal(), "FLAC file", 96000.0, 137211, 24 },
    };
    for (const auto& r : recordings)
    {
        SCOPED_TRACE (r.format);
        // The stream does not copy the bytes (false), so the block in the array must outlive the
        // reader, which it does as the reader ends with each pass of the loop.
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (r.bytes, false)));
        // The format manager returns null when no registered format recognises the stream, so this
        // has to stop the test before the reader is used.
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), r.format);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->sampleRate, r.rate);
        EXPECT_EQ (reader->lengthInSamples, r.length);
        EXPECT_EQ (reader->bitsPerSample, r.bits);
    }
}

TEST (CallSampleBank, ThreeCallsOverTwoRecordingsEachNormalisedToNineTenths)
{
    BorstenspielProcessor p;
    const auto& calls = ProcessorInspector { p }.settings().calls;

    // Grunt and oink share the grunt recording; the oink loops a later, shorter part of it.
    EXPECT_EQ (calls[0].data, calls[1].data);
    // Comparing the pointers shows whether calls share one decoded buffer, which equal contents
    // alone would not prove.
    EXPECT_NE (calls[0].data, calls[2].data);
    // Lengths and rates are those of the files themselves: the recordings are kept at their own
    // rate and not resampled when loaded.
    const struct
    {
        int32_t numSamples;
        float rate, rootHz, loopStart, loopEnd;
    } expected[] = {
        { 28889, 44100.0f, 277.5f, 0.12f, 0.6f },
        { 28889, 44100.0f, 277.5f, 0.3f, 0.6f },
        { 137211, 96000.0f, 2100.0f, 0.28f, 1.05f },
    };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("call " + std::to_string (i));
        const auto& call = calls[i];
        ASSERT_NE (call.data, nullptr);
        EXPECT_EQ (call.numSamples, expected[i].numSamples);
        EXPECT_EQ (call.sampleRate, expected[i].rate);
        EXPECT_EQ (call.rootHz, expected[i].rootHz);
        EXPECT_EQ (call.loopStartSeconds, expected[i].loopStart);
        EXPECT_EQ (call.loopEndSeconds, expected[i].loopEnd);
        // In numbers, the grunt and the oink end their loops at 0.6 * 44100 = 26460, below 28888,
        // and the squeal at 1.05 * 96000 = 100800, below 137210.
        EXPECT_LT (call.loopEndSeconds * call.sampleRate, (float) call.numSamples - 1.0f); // the loop fits
        EXPECT_NEAR (largestMagnitude (call), 0.9f, 1.0e-6f);
    }
}

// One unusable recording empties all three calls, even those whose own recording would decode.
// Voices then take the synthetic model for every note, so the pigs do not end up half recorded and
// half synthetic.
TEST (CallSampleBank, ARecordingThatDoesNotDecodeLeavesAllCallsEmptyAndTheSyntheticPigPlays)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock grunt, squeal;
    } cases[] = {
        { "corrupt grunt", withBrokenHeader (shippedGrunt()), shippedSqueal() },
        { "corrupt squeal", shippedGrunt(), withBrokenHeader (shippedSqueal()) },
        { "no grunt bytes", juce::MemoryBlock(), shippedSqueal() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BorstenspielProcessor p;
        ProcessorInspector inspector { p };
        // Replaces the calls the processor loaded when it was made, so the empty values seen next
        // are the result of this reload.
        inspector.reloadCalls (c.grunt, c.squeal);
        for (const auto& call : inspector.settings().calls)
            expectInitial (call);

        const auto played = playRealPigs (p); // asked for, but not to be had
        EXPECT_EQ (played.synthetic, 3);
        EXPECT_EQ (played.recorded, 0);
        // The fallback must be heard as well as counted: a silent synthetic voice would satisfy
        // the two counts above.
        EXPECT_GT (played.level, 0.05);
    }
}

TEST (CallSampleBank, TheShippedCallsPlayWhenRecordingsAreAskedFor)
{
    BorstenspielProcessor p;
    const auto played = playRealPigs (p);
    EXPECT_EQ (played.recorded, 3);
    EXPECT_EQ (played.synthetic, 0);
    EXPECT_GT (played.level, 0.05);
}

TEST (EmbeddedResources, ThreeFilesInOrderEachFollowedByAZeroByte)
{
    // The loop below indexes arrays of three, so a different number of resources has to stop the
    // test here.
    ASSERT_EQ (BinaryData::namedResourceListSize, 3);
    const char* identifiers[] = { "velmorbadge_svg", "piggruntmardun_ogg", "pigletsquealquillbrook_flac" };
    const char* fileNames[] = { "velmor-badge.svg", "pig-grunt-mardun.ogg", "piglet-squeal-quillbrook.flac" };
    const struct
    {
        const char* data;
        int size;
    } resources[] = {
        { BinaryData::velmorbadge_svg, BinaryData::velmorbadge_svgSize },
        { BinaryData::piggruntmardun_ogg, BinaryData::piggruntmardun_oggSize },
        { BinaryData::pigletsquealquillbrook_flac, BinaryData::pigletsquealquillbrook_flacSize },
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], identifiers[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], fileNames[i]);
        EXPECT_GT (resources[i].size, 0);
        // Reads the byte just past the stated size. The zero there is not part of the size, and it
        // ends the data when it is read as a C string, as the badge's text is below.
        EXPECT_EQ (resources[i].data[resources[i].size], '\0') << identifiers[i];
    }
}

TEST (EmbeddedResources, TheBadgeIsARoundDrawingOnA120By120ViewBox)
{
    // The second argument limits the number of characters, not bytes. UTF-8 never has more
    // characters than bytes, so the byte size is a sufficient limit, and reading stops at the
    // closing zero.
    const juce::String text (juce::CharPointer_UTF8 (BinaryData::velmorbadge_svg),
                             (size_t) BinaryData::velmorbadge_svgSize);
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')); // every line ends in CR LF

    const auto svg = juce::parseXML (text);
    ASSERT_NE (svg, nullptr);
    EXPECT_TRUE (svg->hasTagName ("svg"));
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 120 120");

    // The navy disc, the white ring and the round window of the picture.
    int disc = 0, ring = 0, window = 0;
    // The function calls itself for child elements at any depth. A lambda held in auto could not
    // name itself this way, hence the std::function captured by reference.
    std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e)
    {
        if (e.hasTagName ("circle") && e.getDoubleAttribute ("cx") == 60.0 && e.getDoubleAttribute ("cy") == 60.0)
        {
            const double r = e.getDoubleAttribute ("r");
            disc += r == 57.0 && e.getStringAttribute ("fill").equalsIgnoreCase ("#12386e") ? 1 : 0;
            // The whole chain of conditions decides between 1 and 0. A stroke of 4 around radius
            // 53 covers 51 to 55, so the ring meets the window at 51 and leaves a navy rim from 55
            // out to the disc's edge at 57.
            ring += r == 53.0 && e.getStringAttribute ("stroke").equalsIgnoreCase ("#ffffff") &&
                            e.getDoubleAttribute ("stroke-width") == 4.0
                        ? 1
                        : 0;
            window += r == 51.0 ? 1 : 0;
        }
        for (auto* child : e.getChildIterator())
            visit (*child);
    };
    visit (*svg);
    EXPECT_EQ (disc, 1);
    EXPECT_EQ (ring, 1);
    EXPECT_EQ (window, 1);
}

TEST (EmbeddedResources, TheBadgeDrawsItsDiscRingAndPicture)
{
    const juce::String text (juce::CharPointer_UTF8 (BinaryData::velmorbadge_svg),
                             (size_t) BinaryData::velmorbadge_svgSize);
    const auto svg = juce::parseXML (text);
    ASSERT_NE (svg, nullptr);
    const auto badge = juce::Drawable::createFromSVG (*svg);
    ASSERT_NE (badge, nullptr);

    // The image is 240 pixels wide for a view box of 120, matching the scale of 2 below, and
    // starts out fully transparent, which the corner check depends on.
    juce::Image image (juce::Image::ARGB, 240, 240, true);
    {
        // The inner scope ends the graphics context, so that drawing is finished before any pixel
        // is read.
        juce::Graphics g (image);
        badge->draw (g, 1.0f, juce::AffineTransform::scale (2.0f));
    }
    // With the environment variable set, the drawn badge is also written to that folder for
    // looking at; otherwise the test leaves no file behind.
    if (const char* folder = std::getenv ("BORSTENSPIEL_PICTURES"))
        juce::PNGImageFormat().writeImageToStream (
            image, *juce::File (folder).getChildFile ("badge.png").createOutputStream());

    // Twice the view box: the disc edge at radius 56 of 57, the ring at 53, the picture within 51.
    EXPECT_EQ (image.getPixelAt (120, 120 - 112).getARGB(), 0xff12386eu);
    EXPECT_EQ (image.getPixelAt (120 + 106, 120).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0); // round: the corners stay empty
    // Halved, these points are (60, 15) and (30, 100) in the view box. They lie 45 and 50 from the
    // centre, so both fall inside the picture's radius of 51.
    const auto sky = image.getPixelAt (120, 30), sea = image.getPixelAt (60, 200);
    EXPECT_GT (sky.getRed(), sky.getBlue() / 2);  // a warm evening sky...
    EXPECT_GT (sea.getBlue(), sea.getRed() + 40); // ...over a blue sea
    EXPECT_EQ (sky.getAlpha(), 255);
}

TEST (EmbeddedResources, TheCreditsLineIsTheOneTheCreditsFileGives)
{
    const auto credits = juce::File (BORSTENSPIEL_SOURCE_DIR).getChildFile ("resources/CREDITS.md").loadFileAsString();
    for (const auto& shown : { recordingCredits(), takeCredits() })
    {
        // The line breaks on both sides demand that the text is a complete line of the credits
        // file and not merely part of a longer one.
        EXPECT_TRUE (credits.contains ("\n" + shown + "\n")) << shown;

        // „Title“ · source · licence, once per recording or licence.
        const auto parts = split (shown, juce::String::fromUTF8 (" – "));
        ASSERT_EQ (parts.size(), 2);
        for (const auto& part : parts)
        {
            const auto fields = split (part, juce::String::fromUTF8 (" · "));
            // Stops before the fields are indexed if a part does not have exactly a title, a
            // source and a licence.
            ASSERT_EQ (fields.size(), 3) << part;
            EXPECT_TRUE (fields[0].startsWith (juce::String::fromUTF8 ("„")) &&
                         fields[0].endsWith (juce::String::fromUTF8 ("“")));
            EXPECT_TRUE (fields[2].startsWith ("GPL-")) << fields[2];
        }
    }
}

TEST (EmbeddedResources, ThePackagesCopyrightNamesEachRecordingsSourceAndLicenceAsTheCreditsFileDoes)
{
    const juce::File source (BORSTENSPIEL_SOURCE_DIR);
    const auto credits = source.getChildFile ("resources/CREDITS.md").loadFileAsString();
    const auto copyright = source.getChildFile ("project/linux/copyright").loadFileAsString();

    // The machine-readable format's short names for the licences the credits give.
    const std::map<juce::String, juce::String> shortNames { { "GPL-2.0-or-later", "GPL-2+" },
                                                            { "GPL-3.0-or-later", "GPL-3+" } };
    int recordings = 0;
    // Each piece after the first begins with the text of a second-level heading, whose first word
    // is the file name. Pieces that do not start with a recording's name are skipped.
    for (const auto& section : split (credits, "\n## "))
    {
        const auto file = section.upToFirstOccurrenceOf (" ", false, false);
        if (! file.endsWith (".ogg") && ! file.endsWith (".flac"))
            continue;
        SCOPED_TRACE (file);
        ++recordings;

        // Its paragraph in the copyright file, up to the next blank line.
        const auto paragraph = copyright.fromFirstOccurrenceOf ("Files: resources/" + file + "\n", false, false)
                                   .upToFirstOccurrenceOf ("\n\n", false, false);
        // JUCE returns an empty string when the searched text is absent, so a recording without
        // its own paragraph fails here.
        ASSERT_TRUE (paragraph.isNotEmpty());

        // Source: Debian package `name` version, file `path`
        const auto sourceLine = Text::oneLine (section.fromFirstOccurrenceOf ("- Source: ", false, false));
        // The three values are cut out by their punctuation. From "Debian package `name` 1.0-2,
        // file `a/b.ogg`" come the package "name", the version "1.0-2" between the closing
        // backtick and the comma, and the path "a/b.ogg".
        const auto package =
            sourceLine.fromFirstOccurrenceOf ("`", false, false).upToFirstOccurrenceOf ("`", false, false);
        const auto version =
            sourceLine.fromFirstOccurrenceOf ("` ", false, false).upToFirstOccurrenceOf (",", false, false);
        const auto path =
            sourceLine.fromFirstOccurrenceOf ("file `", false, false).upToFirstOccurrenceOf ("`", false, false);
        EXPECT_TRUE (
            Text::oneLine (paragraph).contains ("Debian package " + package + " " + version + ", file " + path))
            << package << " " << version << " " << path << "\n"
            << paragraph;

        // © years holders.
        const auto holders = sourceLine.fromFirstOccurrenceOf (juce::String::fromUTF8 ("© "), false, false)
                                 .upToFirstOccurrenceOf (".", false, false)
                                 .replace (juce::String::fromUTF8 ("–"), "-");
        EXPECT_TRUE (paragraph.contains ("Copyright: " + holders + "\n")) << holders;

        // Takes the first word after the label and drops a full stop at its end:
        // "GPL-2.0-or-later." becomes "GPL-2.0-or-later", with the stop inside the version number
        // kept.
        const auto licence = section.fromFirstOccurrenceOf ("- Licence: ", false, false)
                                 .initialSectionNotContaining (" \n")
                                 .trimCharactersAtEnd (".");
        // Guards the at() calls below, which would throw for a licence that has no short name in
        // the map.
        ASSERT_EQ (shortNames.count (licence), 1u) << licence;
        EXPECT_TRUE (paragraph.contains ("License: " + shortNames.at (licence) + "\n")) << licence;
        // Besides being named in the recording's paragraph, the licence needs a paragraph of its
        // own that goes on with the licence text.
        EXPECT_TRUE (copyright.contains ("\nLicense: " + shortNames.at (licence) + "\n This program is free software"));
    }
    // Without this count the test would pass with nothing compared if the headings changed and no
    // section were recognised.
    EXPECT_EQ (recordings, 2);
}
