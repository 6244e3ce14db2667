// Scala scales and keyboard maps: what good files make of the 128 keys, and where bad files are refused.

#include "engine/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace borstenspiel;

namespace
{
// A frequency as the tables count pitch: a key number in 12-tone equal temperament with A = 440 Hz on key 69.
double key (double hertz)
{
    return 69.0 + 12.0 * std::log2 (hertz / 440.0);
}

// n-tone equal temperament as a scale file would give it, in cents to nine places.
std::string equalScale (int notes)
{
    std::string text = "! " + std::to_string (notes) + "-tone equal\n" + std::to_string (notes) + "-tone equal\n " +
                       std::to_string (notes) + "\n";
    for (int step = 1; step <= notes; ++step)
    {
        char cents[32];
        std::snprintf (cents, sizeof cents, " %.9f\n", 1200.0 * step / notes);
        text += cents;
    }
    return text;
}

// A keyboard map file from its header values (as written) and its entries, one a line.
std::string keyboardMap (const std::string& header, const std::vector<std::string>& entries)
{
    std::string text = "! Size, first, last, middle, reference key, frequency, formal octave\n" + header;
    for (const auto& entry : entries)
        text += entry + "\n";
    return text;
}

const std::string justMajor = "Just major\n 7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n";
const std::string pentatonic = "Pentatonic\n5\n200.0\n400.0\n700.0\n900.0\n2/1\n";
constexpr std::optional<double> silent = std::nullopt;

struct GoodTuning
{
    const char* what;
    std::string scale, map;
    std::vector<std::pair<int, std::optional<double>>> keys; // key, pitch (silent when unmapped)
};

const std::vector<GoodTuning> goodTunings {
    { "19-tone equal temperament from key 60",
      equalScale (19),
      "",
      { { 60, 60.0 }, { 61, 60.0 + 12.0 / 19.0 }, { 79, 72.0 }, { 41, 48.0 }, { 127, 72.0 + 48 * 12.0 / 19.0 } } },
    { "just major on the white keys, A = 440 Hz on key 69, black keys x",
      justMajor,
      keyboardMap ("12\n0\n127\n60\n69\n440.0\n7\n", { "0", "x", "1", "x", "2", "3", "x", "4", "x", "5", "x", "6" }),
      { { 69, 69.0 },
        { 60, key (264.0) },
        { 62, key (297.0) },
        { 67, key (396.0) },
        { 72, key (528.0) },
        { 48, key (132.0) },
        { 61, silent },
        { 70, silent } } },
    { "a linear map: one degree a key, keys outside its range silent, its reference outside the range",
      pentatonic,
      keyboardMap ("0\n61\n80\n62\n60\n300.0\n7\n", {}),
      { { 62, key (300.0) + 5.0 },
        { 63, key (300.0) + 7.0 },
        { 61, key (300.0) + 2.0 },
        { 67, key (300.0) + 17.0 },
        { 80, key (300.0) + 48.0 },
        { 60, silent },
        { 81, silent } } },
    { "a map without a scale maps 12-tone equal; degrees past the scale and below 0 wrap by its period; the map "
      "starts with a byte order mark",
      "",
      "\xEF\xBB\xBF" + keyboardMap ("4\n0\n127\n60\n60\n261.6255653005986\n0\n", { "0", "14", "x", "-1" }),
      { { 60, 60.0 },
        { 61, 74.0 },
        { 62, silent },
        { 63, 59.0 },
        { 64, 72.0 },
        { 59, 47.0 },
        { 57, 62.0 },
        { 56, 48.0 } } },
    { "cents below 0 and beyond 1200, the last one the period",
      "Odd\n3\n-100.0\n1500.0\n1900.0\n",
      "",
      { { 60, 60.0 }, { 61, 59.0 }, { 62, 75.0 }, { 63, 79.0 }, { 64, 78.0 }, { 59, 56.0 }, { 57, 41.0 } } },
    { "ratios and whole numbers (3 is 3/1), 10/20 is an octave down",
      "Whole\n4\n5/4\n10/20\n3\n4\n",
      "",
      { { 61, 60.0 + 12.0 * std::log2 (1.25) },
        { 62, 48.0 },
        { 63, 60.0 + 12.0 * std::log2 (3.0) },
        { 64, 84.0 },
        { 65, 84.0 + 12.0 * std::log2 (1.25) },
        { 56, 36.0 } } },
    { "blank description, comments and blank lines between, CRLF, text after values",
      "! fifths.scl\r\n\r\n! two notes follow\r\n 2 \r\n!\r\n 3/2 fifth\r\n\r\n 1200.0 cents\r\n! end\r\n",
      "",
      { { 60, 60.0 }, { 61, 60.0 + 12.0 * std::log2 (1.5) }, { 62, 72.0 }, { 59, 48.0 + 12.0 * std::log2 (1.5) } } },
    { "CR line ends, a map that stops short (the rest unmapped), x in capitals, labels after values",
      "Old Mac file\r 5\r 200.0 C\r 400. D\r 700.0\r 900.0\r 2/1\r",
      "! short.kbm\r12\r0\r127\r60 middle C\r60\r261.6255653005986 Hz\r5\r! mapping\r0\rX\r1 D\r2\r",
      { { 60, 60.0 }, { 62, 62.0 }, { 63, 64.0 }, { 61, silent }, { 64, silent }, { 71, silent }, { 72, 72.0 } } },
};

void expectKeys (const KeyPitches& pitches, const std::vector<std::pair<int, std::optional<double>>>& keys)
{
    for (const auto& [k, pitch] : keys)
    {
        SCOPED_TRACE ("key " + std::to_string (k));
        const auto index = static_cast<std::size_t> (k);
        ASSERT_EQ (pitches.mapped[index], pitch.has_value());
        if (pitch)
        {
            EXPECT_NEAR (pitches.semitones[index], *pitch, 2.0e-5);
        }
    }
}
} // namespace

TEST (Tuning, GoodFilesTuneTheKeys)
{
    for (const auto& tuning : goodTunings)
    {
        SCOPED_TRACE (tuning.what);
        const auto made = makeTuning (tuning.scale, "test.scl", tuning.map, "test.kbm");
        ASSERT_TRUE (std::holds_alternative<Tuning> (made)) << std::get<TuningError> (made).message;
        const auto& t = std::get<Tuning> (made);
        EXPECT_FALSE (t.standard);
        EXPECT_EQ (t.map.has_value(), ! tuning.map.empty());
        expectKeys (t.pitches, tuning.keys);
    }
}

TEST (Tuning, TwelveToneEqualIsStandardTuning)
{
    auto inRatios = equalScale (12);
    inRatios.replace (inRatios.rfind ("1200.000000000"), 14, "2/1");
    for (const auto& scale : { equalScale (12), inRatios })
    {
        const auto made = makeTuning (scale, "12.scl", "", "");
        ASSERT_TRUE (std::holds_alternative<Tuning> (made));
        const auto& pitches = std::get<Tuning> (made).pitches;
        for (std::size_t k = 0; k < 128; ++k)
        {
            EXPECT_TRUE (pitches.mapped[k]);
            EXPECT_NEAR (pitches.semitones[k], static_cast<double> (k), 1.0e-6) << "key " << k;
        }
    }
}

TEST (Tuning, NoFilesAreStandardTuningExactly)
{
    const auto made = makeTuning ("", "", "", "");
    ASSERT_TRUE (std::holds_alternative<Tuning> (made));
    const auto& tuning = std::get<Tuning> (made);
    EXPECT_TRUE (tuning.standard);
    EXPECT_FALSE (tuning.map.has_value());
    for (const auto& pitches : { tuning.pitches, KeyPitches::standard(), Tuning {}.pitches })
        for (std::size_t k = 0; k < 128; ++k)
        {
            EXPECT_EQ (pitches.semitones[k], static_cast<float> (k));
            EXPECT_TRUE (pitches.mapped[k]);
        }
}

TEST (Tuning, FilesReadAsWritten)
{
    const auto scale = parseScale ("! x.scl\n  Pythagor\xE4isch \t\n 3\n 256/243\n 100.0\n 2\n", "x.scl");
    ASSERT_TRUE (std::holds_alternative<ScalaScale> (scale));
    EXPECT_EQ (std::get<ScalaScale> (scale).description, "Pythagoräisch"); // Latin-1 becomes UTF-8
    EXPECT_EQ (std::get<ScalaScale> (scale).cents.size(), 3u);
    EXPECT_NEAR (std::get<ScalaScale> (scale).cents[0], 1200.0 * std::log2 (256.0 / 243.0), 1.0e-9);
    EXPECT_EQ (std::get<ScalaScale> (scale).cents[2], 1200.0);

    const auto map = parseKeyboardMap ("6\n10\n100\n62\n69\n432.5\n-3\n4\nx\n-1\n", "m.kbm");
    ASSERT_TRUE (std::holds_alternative<KeyboardMap> (map));
    const auto& m = std::get<KeyboardMap> (map);
    EXPECT_EQ (std::vector<int> ({ m.size, m.firstKey, m.lastKey, m.middleKey, m.referenceKey, m.octaveDegree }),
               std::vector<int> ({ 6, 10, 100, 62, 69, -3 }));
    EXPECT_EQ (m.referenceFrequency, 432.5);
    const auto x = KeyboardMap::unmapped;
    EXPECT_EQ (m.mapping, std::vector<int> ({ 4, x, -1, x, x, x }));
}

TEST (Tuning, BadFilesAreRefusedNamingFileAndLine)
{
    struct BadTuning
    {
        std::string scale, map;
        std::string where;         // how the message must begin
        std::string mentions = {}; // and a part of what it must say
    };

    const std::string header = "12\n0\n127\n60\n69\n440.0\n12\n";
    std::vector<std::string> xAtA (12, "0");
    xAtA[9] = "x";

    const std::vector<BadTuning> cases {
        { "! only comments\n!\n", "", "bad.scl, line 2:", "description" },
        { "Scale\n", "", "bad.scl, line 1:", "number of notes" },
        { "Scale\n twelve\n", "", "bad.scl, line 2:", "„twelve“" },
        { "Scale\n -3\n", "", "bad.scl, line 2:" },
        { "Scale\n 5000\n", "", "bad.scl, line 2:", "4096" },
        { "Scale\n 0\n", "", "bad.scl, line 2:" },
        { "Scale\n 3\n 100.0\n! comment\n 2/1\n", "", "bad.scl, line 5:", "2 of its 3" },
        { "Scale\n 2\n abc\n 2/1\n", "", "bad.scl, line 3:", "„abc“ is not a pitch" },
        { "Scale\n 2\n 1.2.3\n 2/1\n", "", "bad.scl, line 3:" },
        { "Scale\n 2\n 3/2/1\n 2/1\n", "", "bad.scl, line 3:" },
        { "Scale\n 2\n 5/\n 2/1\n", "", "bad.scl, line 3:" },
        { "Scale\n 2\n .\n 2/1\n", "", "bad.scl, line 3:" },
        { "Scale\n 2\n 3/2\n 0/1\n", "", "bad.scl, line 4:", "zero" },
        { "Scale\n 2\n -3/2\n 2/1\n", "", "bad.scl, line 3:", "negative" },
        { "Scale\n 2\n 3/0\n 2/1\n", "", "bad.scl, line 3:" },
        { "Scale\n 2\n 3/-2\n 2/1\n", "", "bad.scl, line 3:", "denominator" },
        { "Scale\n 1\n 99999999999999999999999/1\n", "", "bad.scl, line 3:" },
        { "Scale\r\n 2\r\n\r\n 3/2\r\n two\r\n", "", "bad.scl, line 5:" },
        { "Scale\r 2\r 3/2\r two\r", "", "bad.scl, line 4:" },
        { "Huge\n 1\n 1" + std::string (45, '0') + ".0\n", "", "bad.scl: " },
        { std::string (maxTuningFileBytes + 1, '!'), "", "bad.scl: ", "MiB" },
        { "", "12\n0\n127\n60\n", "bad.kbm, line 4:", "reference key" },
        { "", "12\n0\n128\n60\n69\n440.0\n12\n", "bad.kbm, line 3:" },
        { "", "12\n64\n63\n60\n69\n440.0\n12\n", "bad.kbm, line 3:" },
        { "", "-1\n0\n127\n60\n69\n440.0\n12\n", "bad.kbm, line 1:" },
        { "", "5000\n0\n127\n60\n69\n440.0\n12\n", "bad.kbm, line 1:" },
        { "", "12\n0\n127\nsixty\n69\n440.0\n12\n", "bad.kbm, line 4:", "„sixty“" },
        { "", "12\n0\n127\n60\n69\n0.0\n12\n", "bad.kbm, line 6:" },
        { "", "12\n0\n127\n60\n69\n-440\n12\n", "bad.kbm, line 6:" },
        { "", "12\n0\n127\n60\n69\ninf\n12\n", "bad.kbm, line 6:" },
        { "", "12\n0\n127\n60\n69\n440.0\ntwelve\n", "bad.kbm, line 7:" },
        { "", keyboardMap (header, { "0", "1", "y" }), "bad.kbm, line 11:", "„y“" },
        { "", keyboardMap (header, xAtA), "bad.kbm, line 18:", "reference key 69" },
        { "", keyboardMap (header, { "0", "1" }), "bad.kbm, line 6:", "reference key 69" },
        { "", "! a.kbm\r\n12\r\n0\r\n127\r\n60\r\n69\r\n440.0\r\n12\r\n0\r\n-\r\n", "bad.kbm, line 10:" },
    };

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.scale.substr (0, 80) + " | " + bad.map);
        const auto made = makeTuning (bad.scale, "bad.scl", bad.map, "folder/bad.kbm");
        ASSERT_TRUE (std::holds_alternative<TuningError> (made));
        const auto& message = std::get<TuningError> (made).message;
        EXPECT_EQ (message.substr (0, bad.where.size()), bad.where) << message;
        EXPECT_NE (message.find (bad.mentions), std::string::npos) << message;
    }
}
