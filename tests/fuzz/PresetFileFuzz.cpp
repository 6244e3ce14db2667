// Preset files of any bytes: refused with a message that names the file, or read into a preset that keeps its
// parameters in their ranges, carries a name every system can keep as a file name, and is written and read
// back as the same preset, the same text.

#include "FuzzExpect.h"
#include "engine/Preset.h"

#include <cstddef>
#include <cstdint>

using namespace borstenspiel;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto read = PresetFormat::parse (text, "folder/fuzz.bspreset");
    if (const auto* refusal = std::get_if<PresetError> (&read))
    {
        fuzzExpect (refusal->message.rfind ("fuzz.bspreset", 0) == 0, "a refusal names the file, without its folder");
        return 0;
    }

    const auto& preset = std::get<Preset> (read);
    fuzzExpect (! PresetFormat::nameProblem (preset.name).has_value(), "a preset's name can name a file");
    for (size_t i = 0; i < Parameters::all.size(); ++i)
    {
        const auto& range = Parameters::all[i]->range;
        fuzzExpect (preset.values[i] >= range.start && preset.values[i] <= range.end, "a value lies in its range");
    }
    fuzzExpect (preset.tuning.standard == (preset.tuning.scaleText.empty() && preset.tuning.mapText.empty()),
                "a preset is in standard tuning exactly when it carries no tuning file");

    const auto written = PresetFormat::write (preset);
    const auto again = PresetFormat::parse (written, "fuzz.bspreset");
    fuzzExpect (std::holds_alternative<Preset> (again), "what is written reads again");
    const auto& back = std::get<Preset> (again);
    fuzzExpect (back.name == preset.name && back.values == preset.values, "written and read, the preset is the same");
    fuzzExpect (back.tuning.pitches.semitones == preset.tuning.pitches.semitones &&
                    back.tuning.pitches.mapped == preset.tuning.pitches.mapped,
                "written and read, the keys sound the same");
    fuzzExpect (PresetFormat::write (back) == written, "written twice, the text is the same");
    return 0;
}
