#include "engine/Tuning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace borstenspiel
{
namespace
{
// Where a scale without a keyboard map puts its 1/1: key 60, middle C of 12-tone equal temperament at A = 440 Hz.
constexpr int scaleRootKey = 60;
} // namespace

// ---- Text ------------------------------------------------------------------------------------------------

bool isValidUtf8 (std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80)
            length = 1, code = lead;
        else if ((lead & 0xe0) == 0xc0)
            length = 2, code = lead & 0x1fu;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, code = lead & 0x0fu;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, code = lead & 0x07u;
        else
            return false;

        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        constexpr std::uint32_t shortest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < shortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

std::string textAsUtf8 (std::string_view text)
{
    if (isValidUtf8 (text))
        return std::string (text);

    std::string converted;
    converted.reserve (text.size() * 2);
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte < 0x80)
        {
            converted += c;
        }
        else
        {
            converted += static_cast<char> (0xc0 | (byte >> 6));
            converted += static_cast<char> (0x80 | (byte & 0x3f));
        }
    }
    return converted;
}

std::string_view trimmed (std::string_view text)
{
    while (! text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix (1);
    while (! text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix (1);
    return text;
}

std::string shownName (std::string_view fileName, const char* fallback)
{
    const auto slash = fileName.find_last_of ("/\\");
    if (slash != std::string_view::npos)
        fileName.remove_prefix (slash + 1);
    return fileName.empty() ? std::string (fallback) : textAsUtf8 (fileName);
}

namespace
{
// A word from a file as a message shows it: in quotes, and cut short so that a damaged line stays readable.
std::string quoted (std::string_view word)
{
    constexpr std::size_t longest = 40;
    auto shown = textAsUtf8 (word);
    if (shown.size() > longest)
    {
        auto cut = longest;
        while (cut > 0 && (static_cast<unsigned char> (shown[cut]) & 0xc0) == 0x80)
            --cut;
        shown = shown.substr (0, cut) + "…";
    }
    return "„" + shown + "“";
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t';
}

// A value is the first word of its line; what follows it after a space or tab is a label and ignored.
std::string_view firstWord (std::string_view line)
{
    line = trimmed (line);
    const auto end = std::find_if (line.begin(), line.end(), isSpace);
    return line.substr (0, static_cast<std::size_t> (end - line.begin()));
}

bool isComment (std::string_view line)
{
    return ! line.empty() && line.front() == '!';
}

bool isDigits (std::string_view text)
{
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

// The whole of text as a whole number, with an optional sign.
std::optional<long long> wholeNumber (std::string_view text)
{
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    if (! isDigits (! text.empty() && text.front() == '-' ? text.substr (1) : text))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

long long floorDivision (long long a, long long b)
{
    const auto quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// ---- Files ------------------------------------------------------------------------------------------------

// The lines of a file, numbered from 1, whichever of LF, CRLF or CR ends them.
class Lines
{
public:
    explicit Lines (std::string_view text)
        : rest (text)
    {
        // Editors on Windows like to start UTF-8 text with a byte order mark.
        if (rest.substr (0, 3) == "\xEF\xBB\xBF")
            rest.remove_prefix (3);
    }

    std::optional<std::string_view> next()
    {
        if (rest.empty())
            return std::nullopt;
        const auto end = rest.find_first_of ("\r\n");
        const auto line = rest.substr (0, end);
        if (end == std::string_view::npos)
            rest = {};
        else
            rest.remove_prefix (end + (rest.compare (end, 2, "\r\n") == 0 ? 2 : 1));
        ++number;
        return line;
    }

    // The next line that holds a value: comments and blank lines are skipped (a blank line carries no value, and
    // a reader that trips over one helps no one). Only a scale's description may be blank, and is read by next().
    std::optional<std::string_view> nextValue()
    {
        while (const auto line = next())
            if (! isComment (*line) && ! trimmed (*line).empty())
                return line;
        return std::nullopt;
    }

    int lineNumber() const { return number; }
    int lastLine() const { return std::max (number, 1); } // where a message about a missing value points

private:
    std::string_view rest;
    int number = 0;
};

// Builds the messages of one file.
class FileMessages
{
public:
    FileMessages (std::string_view fileName, const char* fallback)
        : name (shownName (fileName, fallback))
    {
    }

    TuningError at (int line, const std::string& what) const
    {
        return { name + ", line " + std::to_string (line) + ": " + what };
    }

    TuningError whole (const std::string& what) const { return { name + ": " + what }; }

private:
    std::string name;
};

std::string tooLarge()
{
    return "the file is larger than " + std::to_string (maxTuningFileBytes >> 20) + " MiB, which no tuning file is";
}

// ---- Scale files ------------------------------------------------------------------------------------------

// The cents of one pitch, or why the word is none. A word with a period is cents, any other a ratio n/d or a
// whole number n (n/1).
std::variant<double, std::string> pitchCents (std::string_view word)
{
    if (word.empty())
        return std::string ("a pitch is missing");
    if (word.find ('.') != std::string_view::npos)
    {
        auto number = word;
        if (number.front() == '+' || number.front() == '-')
            number.remove_prefix (1);
        const auto period = number.find ('.');
        const auto before = number.substr (0, period), after = number.substr (period + 1);
        if ((before.empty() && after.empty()) || (! before.empty() && ! isDigits (before)) ||
            (! after.empty() && ! isDigits (after)))
            return quoted (word) + " is not a pitch";

        // from_chars takes no plus sign; a minus sign it reads itself.
        const auto text = word.front() == '+' ? word.substr (1) : word;
        double cents = 0.0;
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), cents);
        if (error != std::errc() || end != text.data() + text.size() || ! std::isfinite (cents))
            return quoted (word) + " is too large a pitch";
        return cents;
    }

    if (word.front() == '-')
        return "the ratio " + quoted (word) + " is negative";

    const auto slash = word.find ('/');
    const auto numeratorText = word.substr (0, slash);
    const auto denominatorText = slash == std::string_view::npos ? std::string_view { "1" } : word.substr (slash + 1);
    if (! isDigits (numeratorText) || ! isDigits (denominatorText))
    {
        if (isDigits (numeratorText) && denominatorText.substr (0, 1) == "-")
            return "the ratio " + quoted (word) + " has a negative denominator";
        return quoted (word) + " is not a pitch";
    }

    std::uint64_t numerator = 0, denominator = 0;
    const auto readNumerator =
        std::from_chars (numeratorText.data(), numeratorText.data() + numeratorText.size(), numerator);
    const auto readDenominator =
        std::from_chars (denominatorText.data(), denominatorText.data() + denominatorText.size(), denominator);
    if (readNumerator.ec != std::errc() || readDenominator.ec != std::errc())
        return "the ratio " + quoted (word) + " has a number too large to read";
    if (denominator == 0)
        return "the ratio " + quoted (word) + " divides by zero";
    if (numerator == 0)
        return "the ratio " + quoted (word) + " is zero, which is no pitch";
    return 1200.0 * std::log2 (static_cast<double> (numerator) / static_cast<double> (denominator));
}

struct ScaleLines
{
    int count = 0; // the line with the number of notes
};

std::variant<ScalaScale, TuningError> readScale (std::string_view text, const FileMessages& file, ScaleLines& lines)
{
    if (text.size() > maxTuningFileBytes)
        return file.whole (tooLarge());

    Lines reader { text };
    ScalaScale scale;

    // The description may be blank, so here a blank line counts.
    std::optional<std::string_view> description;
    while ((description = reader.next()) && isComment (*description))
    {
    }
    if (! description)
        return file.at (reader.lastLine(), "the file ends before the scale's description");
    scale.description = textAsUtf8 (trimmed (*description));

    const auto countLine = reader.nextValue();
    if (! countLine)
        return file.at (reader.lastLine(), "the file ends before the number of notes");
    lines.count = reader.lineNumber();
    // Only spaces may stand around the number of notes.
    const auto countText = trimmed (*countLine);
    if (! isDigits (countText))
        return file.at (lines.count, quoted (countText) + " is not a number of notes");
    const auto count = countText.size() > 9 ? maxScaleNotes + 1 : std::stoi (std::string (countText));
    if (count > maxScaleNotes)
        return file.at (lines.count, std::string (countText) + " notes are more than the " +
                                         std::to_string (maxScaleNotes) + " a scale may have here");

    scale.cents.reserve (static_cast<std::size_t> (count));
    while (static_cast<int> (scale.cents.size()) < count)
    {
        const auto line = reader.nextValue();
        if (! line)
            return file.at (reader.lastLine(), "the file ends after " + std::to_string (scale.cents.size()) +
                                                   " of its " + std::to_string (count) +
                                                   (count == 1 ? " pitch" : " pitches"));
        auto cents = pitchCents (firstWord (*line));
        if (const auto* why = std::get_if<std::string> (&cents))
            return file.at (reader.lineNumber(), *why);
        scale.cents.push_back (std::get<double> (cents));
    }
    // Anything after the last pitch is not part of the scale.
    return scale;
}

// ---- Keyboard maps ----------------------------------------------------------------------------------------

struct MapLines
{
    int referenceKey = 0;
    std::vector<int> entries; // the line of each entry the file lists
};

std::variant<KeyboardMap, TuningError> readKeyboardMap (std::string_view text, const FileMessages& file,
                                                        MapLines& lines)
{
    if (text.size() > maxTuningFileBytes)
        return file.whole (tooLarge());

    Lines reader { text };
    KeyboardMap map;
    std::optional<TuningError> error;

    const auto nextWord = [&] (const char* what) -> std::optional<std::string_view>
    {
        const auto line = reader.nextValue();
        if (! line)
        {
            error = file.at (reader.lastLine(), std::string ("the file ends before the ") + what);
            return std::nullopt;
        }
        return firstWord (*line);
    };

    const auto readWhole = [&] (const char* what, long long lowest, long long highest, int& value)
    {
        const auto word = nextWord (what);
        if (! word)
            return false;
        const auto number = wholeNumber (*word);
        if (! number)
            error = file.at (reader.lineNumber(),
                             "the " + std::string (what) + " " + quoted (*word) + " is not a whole number");
        else if (*number < lowest || *number > highest)
            error = file.at (reader.lineNumber(), "the " + std::string (what) + " " + std::to_string (*number) +
                                                      " lies outside " + std::to_string (lowest) + " to " +
                                                      std::to_string (highest));
        else
            value = static_cast<int> (*number);
        return ! error;
    };

    constexpr long long anyInt = std::numeric_limits<int>::max();
    if (! readWhole ("size of the map", 0, maxKeyboardMapSize, map.size) ||
        ! readWhole ("first key", 0, 127, map.firstKey) || ! readWhole ("last key", 0, 127, map.lastKey))
        return *error;
    if (map.lastKey < map.firstKey)
        return file.at (reader.lineNumber(), "the last key " + std::to_string (map.lastKey) +
                                                 " lies below the first key " + std::to_string (map.firstKey));
    if (! readWhole ("middle key", 0, 127, map.middleKey) || ! readWhole ("reference key", 0, 127, map.referenceKey))
        return *error;
    lines.referenceKey = reader.lineNumber();

    const auto frequencyWord = nextWord ("reference frequency");
    if (! frequencyWord)
        return *error;
    const auto frequencyText = frequencyWord->substr (frequencyWord->front() == '+' ? 1 : 0);
    const auto [end, failed] =
        std::from_chars (frequencyText.data(), frequencyText.data() + frequencyText.size(), map.referenceFrequency);
    if (failed != std::errc() || end != frequencyText.data() + frequencyText.size() ||
        ! std::isfinite (map.referenceFrequency))
        return file.at (reader.lineNumber(),
                        "the reference frequency " + quoted (*frequencyWord) + " is not a number of hertz");
    if (map.referenceFrequency <= 0.0)
        return file.at (reader.lineNumber(),
                        "the reference frequency " + quoted (*frequencyWord) + " is not above 0 Hz");

    if (! readWhole ("formal octave degree", -anyInt, anyInt, map.octaveDegree))
        return *error;

    // "At the end, unmapped keys may be left out": a map that stops short leaves its remaining keys unmapped.
    // Lines after the last entry the size asks for are not read.
    map.mapping.assign (static_cast<std::size_t> (map.size), KeyboardMap::unmapped);
    for (auto& entry : map.mapping)
    {
        const auto line = reader.nextValue();
        if (! line)
            break;
        lines.entries.push_back (reader.lineNumber());
        const auto word = firstWord (*line);
        if (word == "x" || word == "X")
            continue;
        const auto degree = wholeNumber (word);
        if (! degree || *degree < -anyInt || *degree > anyInt)
            return file.at (reader.lineNumber(), quoted (word) + " is neither a scale degree nor x");
        entry = static_cast<int> (*degree);
    }
    return map;
}

// ---- Pitches ----------------------------------------------------------------------------------------------

ScalaScale twelveToneEqual()
{
    ScalaScale scale { "12-tone equal temperament", {} };
    for (int step = 1; step <= 12; ++step)
        scale.cents.push_back (100.0 * step);
    return scale;
}

// Any degree, however far outside the scale: the scale repeats by its period, the last degree.
double degreeCents (const ScalaScale& scale, long long degree)
{
    const auto notes = static_cast<long long> (scale.cents.size());
    const auto periods = floorDivision (degree, notes);
    const auto step = degree - periods * notes;
    return static_cast<double> (periods) * scale.cents.back() +
           (step == 0 ? 0.0 : scale.cents[static_cast<std::size_t> (step - 1)]);
}

// The degree a key plays by the map, if the map gives it one (the range of keys to retune aside).
std::optional<long long> mappedDegree (const KeyboardMap& map, const ScalaScale& scale, int key)
{
    // A linear map steps one degree a key; its formal octave plays no part.
    const long long fromMiddle = key - map.middleKey;
    if (map.size == 0)
        return fromMiddle;

    const auto repeats = floorDivision (fromMiddle, map.size);
    const auto entry = map.mapping[static_cast<std::size_t> (fromMiddle - repeats * map.size)];
    if (entry == KeyboardMap::unmapped)
        return std::nullopt;
    const long long octave = map.octaveDegree == 0 ? static_cast<long long> (scale.cents.size()) : map.octaveDegree;
    return entry + repeats * octave;
}
} // namespace

std::variant<ScalaScale, TuningError> parseScale (std::string_view text, std::string_view fileName)
{
    ScaleLines lines;
    return readScale (text, FileMessages { fileName, "the scale file" }, lines);
}

std::variant<KeyboardMap, TuningError> parseKeyboardMap (std::string_view text, std::string_view fileName)
{
    MapLines lines;
    return readKeyboardMap (text, FileMessages { fileName, "the keyboard map file" }, lines);
}

std::variant<Tuning, TuningError> makeTuning (std::string_view scaleText, std::string_view scaleName,
                                              std::string_view mapText, std::string_view mapName)
{
    Tuning tuning;
    tuning.scaleText = scaleText;
    tuning.scaleName = scaleName;
    tuning.mapText = mapText;
    tuning.mapName = mapName;
    tuning.scale = twelveToneEqual();
    tuning.standard = scaleText.empty() && mapText.empty();
    if (tuning.standard)
        return tuning;

    const FileMessages scaleFile { scaleName, "the scale file" };
    const FileMessages mapFile { mapName, "the keyboard map file" };

    if (! scaleText.empty())
    {
        ScaleLines lines;
        auto scale = readScale (scaleText, scaleFile, lines);
        if (auto* error = std::get_if<TuningError> (&scale))
            return std::move (*error);
        tuning.scale = std::move (std::get<ScalaScale> (scale));
        // The format allows a scale of the 1/1 alone, but it has no period to repeat across the keyboard.
        if (tuning.scale.cents.empty())
            return scaleFile.at (lines.count, "a scale without notes has nothing to play on the keys but its 1/1");
    }

    MapLines mapLines;
    if (! mapText.empty())
    {
        auto map = readKeyboardMap (mapText, mapFile, mapLines);
        if (auto* error = std::get_if<TuningError> (&map))
            return std::move (*error);
        tuning.map = std::move (std::get<KeyboardMap> (map));
    }

    const auto& scale = tuning.scale;
    auto& pitches = tuning.pitches;
    for (int key = 0; key < 128; ++key)
    {
        const auto k = static_cast<std::size_t> (key);
        pitches.semitones[k] = static_cast<float> (key);
        pitches.mapped[k] = false;
    }

    // The voices keep pitches in range; here only what no arithmetic can use is refused (beyond the range of
    // float, the conversion itself would be undefined).
    const auto sound = [&] (int key, double semitones)
    {
        if (! (std::abs (semitones) <= static_cast<double> (std::numeric_limits<float>::max())))
            return false;
        pitches.semitones[static_cast<std::size_t> (key)] = static_cast<float> (semitones);
        pitches.mapped[static_cast<std::size_t> (key)] = true;
        return true;
    };
    const auto outOfReach = [&] (int key)
    {
        return (scaleText.empty() ? mapFile : scaleFile)
            .whole ("key " + std::to_string (key) + " comes out at a pitch too far from any other to be played");
    };

    if (! tuning.map)
    {
        for (int key = 0; key < 128; ++key)
            if (! sound (key, scaleRootKey + degreeCents (scale, key - scaleRootKey) / 100.0))
                return outOfReach (key);
    }
    else
    {
        const auto& map = *tuning.map;
        // The format counts an unmapped reference key as an error: its frequency would tune nothing.
        const auto referenceDegree = mappedDegree (map, scale, map.referenceKey);
        if (! referenceDegree)
        {
            const auto entry =
                static_cast<std::size_t> (map.referenceKey - map.middleKey -
                                          floorDivision (map.referenceKey - map.middleKey, map.size) * map.size);
            const auto key = "the reference key " + std::to_string (map.referenceKey);
            const std::string why = ", but its frequency needs a key that sounds";
            return entry < mapLines.entries.size()
                       ? mapFile.at (mapLines.entries[entry], key + " falls on this unmapped entry" + why)
                       : mapFile.at (mapLines.referenceKey, key + " falls past the map's last entry" + why);
        }

        // The reference key tunes the scale even when it lies outside first..last, which only says which keys
        // sound.
        const auto referenceSemitones = 69.0 + 12.0 * std::log2 (map.referenceFrequency / 440.0);
        const auto referenceCents = degreeCents (scale, *referenceDegree);
        // Keys outside first..last are not retuned: they stay silent.
        for (int key = map.firstKey; key <= map.lastKey; ++key)
        {
            const auto degree = mappedDegree (map, scale, key);
            if (! degree)
                continue;
            if (! sound (key, referenceSemitones + (degreeCents (scale, *degree) - referenceCents) / 100.0))
                return outOfReach (key);
        }
    }
    return tuning;
}

std::string Tuning::description() const
{
    if (standard)
        return "Standard tuning";

    std::string text;
    if (scaleText.empty())
        text = scale.description;
    else
    {
        text = shownName (scaleName, "Scale");
        if (! scale.description.empty())
            text += " (" + scale.description + ")";
    }
    if (map)
        text += ", keys mapped by " + shownName (mapName, "a keyboard map");
    return text;
}
} // namespace borstenspiel
