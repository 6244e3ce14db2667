#pragma once

// Microtuning from Scala files: a scale (.scl) says which pitches there are, a keyboard map (.kbm) which key
// plays which of them and where the scale sits in absolute pitch. Plain C++, so that the instrument, the
// renderer and the tests share one reading of the files.

#include "voice/KeyPitches.h"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace borstenspiel
{
// A scale as its file gives it: the pitches of degrees 1..n in cents above the implicit 1/1 (degree 0), in
// file order. The last degree is the period: degree d + n sounds one period above degree d.
struct ScalaScale
{
    std::string description; // as UTF-8 (files in Latin-1 are converted)
    std::vector<double> cents;
};

// A keyboard map as its file gives it. mapping always holds size entries: entries the file leaves out at the
// end are unmapped, as are those written "x".
struct KeyboardMap
{
    // An "x" entry. The files allow any whole degree, negative ones too, so -1 cannot mean unmapped.
    static constexpr int unmapped = std::numeric_limits<int>::min();

    int size = 0; // 0: linear, every key one degree above the key below it
    int firstKey = 0, lastKey = 127;
    int middleKey = 60; // the key on which the first mapping entry (or, when linear, degree 0) sits
    int referenceKey = 69;
    double referenceFrequency = 440.0; // Hz, what referenceKey sounds
    int octaveDegree = 0;              // the degree one repetition of the map moves by; 0: the scale's period
    std::vector<int> mapping;          // a scale degree per key from middleKey up, or unmapped
};

// Why a file was refused: a message naming the file and, where it comes from one, the line, for example
// "pentatonic.scl, line 7: „abc“ is not a pitch".
struct TuningError
{
    std::string message;
};

// Limits that keep a damaged or hostile file from exhausting memory: no file above 1 MiB is read, no scale
// has more than 4096 notes and no map more than 4096 entries. Real scales and maps stay far below them.
constexpr std::size_t maxTuningFileBytes = std::size_t { 1 } << 20;
constexpr int maxScaleNotes = 4096;
constexpr int maxKeyboardMapSize = 4096;

// Reading follows the published Scala formats. Where they leave room: a value is the first word of its line
// (what follows after a space or tab is a label, so "100.0 cents" reads, "100.0cents" does not); blank lines are
// skipped except where a scale's description may be blank; LF, CRLF and CR all end lines, and a leading byte
// order mark is passed over. fileName is used in messages only; a folder in front of it is left out there.
std::variant<ScalaScale, TuningError> parseScale (std::string_view text, std::string_view fileName);
std::variant<KeyboardMap, TuningError> parseKeyboardMap (std::string_view text, std::string_view fileName);

// A whole tuning: the texts as loaded (so they can be saved and loaded again byte for byte), and what they mean.
// Empty texts mean standard tuning; a map without a scale maps 12-tone equal temperament, a scale without a
// map puts its 1/1 on key 60 at middle C (261.6256 Hz) and steps one degree per key.
struct Tuning
{
    std::string scaleText, scaleName, mapText, mapName;
    ScalaScale scale;               // 12-tone equal temperament when there is no scale text
    std::optional<KeyboardMap> map; // none when there is no map text
    bool standard = true;           // neither text given: pitches are KeyPitches::standard()
    KeyPitches pitches = KeyPitches::standard();

    // One line for the user: which files tune the keys, and the scale's own description.
    std::string description() const;
};

// Scala files are ASCII or 8-bit text, Latin-1 by the archive's custom: a file's text as UTF-8, taken as it is
// when it already is.
std::string textAsUtf8 (std::string_view text);
// Whether text is UTF-8 as a writer of it makes it: every character whole, in its shortest form, and one of
// Unicode's.
bool isValidUtf8 (std::string_view text);
// A line without the spaces and tabs around it.
std::string_view trimmed (std::string_view text);
// A file as messages name it: without the folders in front of it, as UTF-8; the fallback when it has no name.
std::string shownName (std::string_view fileName, const char* fallback);

// Beyond what each file says alone: a scale of no notes (which the format allows) is refused, having no period
// to repeat across the keys; mapping and octave degrees may lie anywhere and are extended by the scale's period,
// as the format asks; a reference key that falls on an unmapped entry is refused, as the format asks, while one
// outside first..last still tunes the scale (that range only says which keys sound); a pitch beyond what a
// float holds is refused, any other is left to the voices to keep in range.
std::variant<Tuning, TuningError> makeTuning (std::string_view scaleText, std::string_view scaleName,
                                              std::string_view mapText, std::string_view mapName);
} // namespace borstenspiel
