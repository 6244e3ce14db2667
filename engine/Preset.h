#pragma once

// A preset is a named sound: every parameter's value and, where it has one, a tuning. It is kept as a small
// text file a person can read and edit. Plain C++ beside the parameter descriptions, so that the instrument,
// the renderer, the tests and the fuzzers share one reading of the files.

#include "engine/Parameters.h"
#include "engine/Tuning.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace borstenspiel
{
struct Preset
{
    std::string name;        // UTF-8, also the file's name
    std::string description; // one line, UTF-8; may be empty
    // Every parameter's value in its own units (a choice's item index), in the order of Parameters::all.
    std::array<float, Parameters::all.size()> values {};
    Tuning tuning; // standard tuning unless the preset carries one

    // Every parameter at its default, in standard tuning.
    static Preset defaults (std::string name);
};

// Why a file was refused, naming the file and, where it comes from one, the line:
// "Berta.bspreset, line 7: age 3 is outside -1 to 1".
struct PresetError
{
    std::string message;
};

namespace PresetFormat
{
// The format this version writes and reads. A file of a later format is refused rather than played without
// what this version does not know.
inline constexpr int version = 1;
inline constexpr const char* fileExtension = ".bspreset";
// A preset carries at most a scale and a map, each at most maxTuningFileBytes, and a few lines beside them.
inline constexpr std::size_t maxFileBytes = 3 * maxTuningFileBytes;
inline constexpr std::size_t maxNameBytes = 64;

// fileName is used in messages only; a folder in front of it is left out there.
std::variant<Preset, PresetError> parse (std::string_view text, std::string_view fileName);
// The text of a preset file: parse gives the same preset back.
std::string write (const Preset& preset);

// Why a name cannot name a preset, or nothing when it can. A name must serve as a file name on every system
// the instrument runs on: not empty, at most maxNameBytes, none of < > : " / \ | ? * or control characters, not
// ending in a dot or space, not one of the names Windows keeps for devices (CON, NUL, COM1 ...).
std::optional<std::string> nameProblem (std::string_view name);
} // namespace PresetFormat
} // namespace borstenspiel
