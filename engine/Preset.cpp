#include "engine/Preset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace borstenspiel
{
Preset Preset::defaults (std::string name)
{
    Preset preset;
    preset.name = std::move (name);
    for (size_t i = 0; i < Parameters::all.size(); ++i)
        preset.values[i] = Parameters::all[i]->defaultValue;
    return preset;
}

namespace PresetFormat
{
namespace
{
const std::string_view headerStart = "Borstenspiel preset, format ";
const std::string_view scaleNameKey = "scale-name", scaleKey = "scale", mapNameKey = "map-name", mapKey = "map";
const std::string_view blockPrefix = "| ";

// The lines of a text, without their ends: LF, CRLF and CR all end a line.
std::vector<std::string_view> linesOf (std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back (text.substr (start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back (text.substr (start));
    return lines;
}

std::optional<double> wholeNumber (std::string_view text)
{
    double value = 0.0;
    const auto* end = text.data() + text.size();
    if (! text.empty() && text.front() == '+')
        text.remove_prefix (1);
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::string numberText (float value)
{
    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return std::string (buffer, result.ptr);
}

std::string rangeText (const ParameterDescription& parameter)
{
    return numberText (parameter.range.start) + " to " + numberText (parameter.range.end);
}

// A parameter's value as the file writes it: a choice by its item's name, any other as a number in its units.
std::string valueText (const ParameterDescription& parameter, float value)
{
    if (parameter.isChoice())
    {
        const auto item = std::clamp ((int) std::lround (value), 0, (int) parameter.choices.size() - 1);
        return parameter.choices[(size_t) item];
    }
    return numberText (value);
}

std::optional<float> readValue (const ParameterDescription& parameter, std::string_view text, std::string& why)
{
    if (parameter.isChoice())
    {
        for (size_t i = 0; i < parameter.choices.size(); ++i)
            if (text == parameter.choices[i])
                return (float) i;
        const auto number = wholeNumber (text);
        if (number && *number == std::floor (*number) && *number >= 0.0 && *number < (double) parameter.choices.size())
            return (float) *number;
        why = std::string (parameter.id) + " „" + std::string (text) + "“ is none of ";
        for (size_t i = 0; i < parameter.choices.size(); ++i)
            why += (i > 0 ? ", " : "") + std::string (parameter.choices[i]);
        return std::nullopt;
    }

    const auto number = wholeNumber (text);
    if (! number)
    {
        why = std::string (parameter.id) + " „" + std::string (text) + "“ is not a number";
        return std::nullopt;
    }
    const auto value = (float) *number;
    if (! (value >= parameter.range.start && value <= parameter.range.end))
    {
        why = std::string (parameter.id) + " " + std::string (text) + " is outside " + rangeText (parameter);
        return std::nullopt;
    }
    return value;
}

void writeBlock (std::string& out, std::string_view key, std::string_view text)
{
    out += std::string (key) + ":\n";
    for (const auto line : linesOf (text))
        out += std::string (blockPrefix) + std::string (line) + "\n";
}

// The file, read line by line: which settings it gave, where, and the texts of its blocks.
class Reader
{
public:
    Reader (std::string_view text, std::string_view fileName)
        : file (shownName (fileName, "the preset file"))
    {
        if (text.size() > maxFileBytes)
        {
            fail ("is too large (" + std::to_string (text.size()) + " bytes; a preset has at most " +
                  std::to_string (maxFileBytes) + ")");
            return;
        }
        if (text.substr (0, 3) == "\xef\xbb\xbf")
            text.remove_prefix (3);
        if (text.find ('\0') != std::string_view::npos || ! isValidUtf8 (text))
        {
            fail ("is not a text in UTF-8");
            return;
        }
        lines = linesOf (text);
    }

    std::variant<Preset, PresetError> read()
    {
        if (! error.empty())
            return PresetError { error };
        if (! readHeader())
            return PresetError { error };

        for (; lineIndex < lines.size(); ++lineIndex)
            if (! readLine (lines[lineIndex]))
                return PresetError { error };
        if (! finishBlock())
            return PresetError { error };
        return finish();
    }

private:
    bool fail (const std::string& why)
    {
        error = std::string (file) + " " + why;
        return false;
    }

    bool failOnLine (const std::string& why)
    {
        error = std::string (file) + ", line " + std::to_string (lineIndex + 1) + ": " + why;
        return false;
    }

    static bool isSkipped (std::string_view line)
    {
        const auto content = trimmed (line);
        return content.empty() || content.front() == '#';
    }

    bool readHeader()
    {
        while (lineIndex < lines.size() && isSkipped (lines[lineIndex]))
            ++lineIndex;
        if (lineIndex == lines.size())
            return fail ("is empty: no preset in it");

        const auto header = trimmed (lines[lineIndex]);
        if (header.substr (0, headerStart.size()) != headerStart)
            return failOnLine ("not a Borstenspiel preset (it begins „" + std::string (header.substr (0, 40)) + "“)");
        const auto format = wholeNumber (header.substr (headerStart.size()));
        if (! format || *format != std::floor (*format) || *format < 1.0)
            return failOnLine ("„" + std::string (header) + "“ names no format");
        if (*format > (double) version)
            return failOnLine ("made by a newer Borstenspiel (format " +
                               std::string (header.substr (headerStart.size())) + "); this one reads format " +
                               std::to_string (version));
        ++lineIndex;
        return true;
    }

    bool readLine (std::string_view line)
    {
        if (line.substr (0, blockPrefix.size()) == blockPrefix || line == "|")
        {
            if (openBlock == nullptr)
                return failOnLine ("a „|“ line belongs under „scale:“ or „map:“");
            openBlock->append (line.substr (std::min (line.size(), blockPrefix.size())));
            openBlock->push_back ('\n');
            return true;
        }
        if (! finishBlock())
            return false;
        if (isSkipped (line))
            return true;

        const auto colon = line.find (':');
        if (colon == std::string_view::npos)
            return failOnLine ("„" + std::string (trimmed (line)) + "“ is no setting (setting: value)");
        const auto key = trimmed (line.substr (0, colon));
        const auto value = trimmed (line.substr (colon + 1));
        if (std::find (keysSeen.begin(), keysSeen.end(), key) != keysSeen.end())
            return failOnLine ("„" + std::string (key) + "“ is given twice");
        keysSeen.push_back (key);

        if (key == "name")
            return readName (value);
        if (key == "description")
            return (preset.description = std::string (value)), true;
        if (key == scaleNameKey)
            return (preset.tuning.scaleName = std::string (value)), true;
        if (key == mapNameKey)
            return (preset.tuning.mapName = std::string (value)), true;
        if (key == scaleKey || key == mapKey)
        {
            if (! value.empty())
                return failOnLine ("the lines of „" + std::string (key) + "“ follow it, each after „| “");
            openBlock = key == scaleKey ? &preset.tuning.scaleText : &preset.tuning.mapText;
            openBlockLine = lineIndex;
            return true;
        }
        if (const auto* parameter = Parameters::withId (key))
        {
            std::string why;
            const auto read = readValue (*parameter, value, why);
            if (! read)
                return failOnLine (why);
            preset.values[index (*parameter)] = *read;
            return true;
        }
        return failOnLine ("„" + std::string (key) + "“ is no setting this Borstenspiel knows");
    }

    bool readName (std::string_view name)
    {
        if (const auto problem = nameProblem (name))
            return failOnLine (*problem);
        preset.name = std::string (name);
        return true;
    }

    bool finishBlock()
    {
        if (openBlock != nullptr && openBlock->empty())
        {
            lineIndex = openBlockLine;
            return failOnLine ("„" + std::string (openBlock == &preset.tuning.scaleText ? scaleKey : mapKey) +
                               ":“ has no lines");
        }
        openBlock = nullptr;
        return true;
    }

    static size_t index (const ParameterDescription& parameter)
    {
        return (size_t) (std::find (Parameters::all.begin(), Parameters::all.end(), &parameter) -
                         Parameters::all.begin());
    }

    std::variant<Preset, PresetError> finish()
    {
        const auto given = [this] (std::string_view key)
        { return std::find (keysSeen.begin(), keysSeen.end(), key) != keysSeen.end(); };
        if (! given ("name"))
            return fail ("gives no name"), PresetError { error };
        // One that came after the file was made keeps its default.
        for (const auto* parameter : Parameters::all)
            if (! given (parameter->id) && ! parameter->mayBeMissing())
                return fail ("gives no value for " + std::string (parameter->id)), PresetError { error };

        auto& tuning = preset.tuning;
        if (tuning.scaleText.empty() && tuning.mapText.empty())
        {
            if (! tuning.scaleName.empty() || ! tuning.mapName.empty())
                return fail ("names a tuning file but holds none"), PresetError { error };
            return preset;
        }
        auto made = makeTuning (tuning.scaleText, tuning.scaleName, tuning.mapText, tuning.mapName);
        if (const auto* refused = std::get_if<TuningError> (&made))
            return fail ("carries a tuning that does not tune: " + refused->message), PresetError { error };
        tuning = std::get<Tuning> (std::move (made));
        return preset;
    }

    std::string file;
    std::vector<std::string_view> lines;
    size_t lineIndex = 0;
    std::string error;
    Preset preset = Preset::defaults ({}); // what the file leaves out and may leave out stays at its default
    std::vector<std::string_view> keysSeen;
    std::string* openBlock = nullptr;
    size_t openBlockLine = 0;
};
} // namespace

std::variant<Preset, PresetError> parse (std::string_view text, std::string_view fileName)
{
    return Reader (text, fileName).read();
}

std::string write (const Preset& preset)
{
    std::string out = std::string (headerStart) + std::to_string (version) + "\n";
    out += "name: " + preset.name + "\n";
    // One line: what would end it early is a space here.
    auto description = preset.description;
    std::replace_if (
        description.begin(), description.end(), [] (char c) { return c == '\n' || c == '\r'; }, ' ');
    out += "description: " + description + "\n";
    for (size_t i = 0; i < Parameters::all.size(); ++i)
        out += std::string (Parameters::all[i]->id) + ": " + valueText (*Parameters::all[i], preset.values[i]) + "\n";

    const auto& tuning = preset.tuning;
    if (tuning.standard)
        return out;
    if (! tuning.scaleText.empty())
    {
        out += std::string (scaleNameKey) + ": " + tuning.scaleName + "\n";
        writeBlock (out, scaleKey, tuning.scaleText);
    }
    if (! tuning.mapText.empty())
    {
        out += std::string (mapNameKey) + ": " + tuning.mapName + "\n";
        writeBlock (out, mapKey, tuning.mapText);
    }
    return out;
}

std::optional<std::string> nameProblem (std::string_view name)
{
    if (trimmed (name).empty())
        return "a preset needs a name";
    if (name.size() > maxNameBytes)
        return "„" + std::string (name.substr (0, 20)) + "…“ is longer than " + std::to_string (maxNameBytes) +
               " bytes";
    if (! isValidUtf8 (name))
        return "the name is not UTF-8 text";
    for (const char c : name)
    {
        if ((unsigned char) c < 0x20 || c == 0x7f)
            return "a name cannot hold control characters";
        if (std::string_view ("<>:\"/\\|?*").find (c) != std::string_view::npos)
            return "„" + std::string (name) + "“ cannot name a file: „" + std::string (1, c) + "“ is not allowed";
    }
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '.')
        return "„" + std::string (name) + "“ cannot name a file: it begins or ends with a space or ends with a dot";

    // Windows keeps these names for devices, with or without an extension, in any case.
    std::string stem (name.substr (0, name.find ('.')));
    std::transform (stem.begin(), stem.end(), stem.begin(),
                    [] (char c) { return (char) std::toupper ((unsigned char) c); });
    const bool numbered = stem.size() == 4 && (stem.compare (0, 3, "COM") == 0 || stem.compare (0, 3, "LPT") == 0) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (numbered || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return "„" + std::string (name) + "“ cannot name a file: Windows keeps that name for a device";
    return std::nullopt;
}
} // namespace PresetFormat
} // namespace borstenspiel
