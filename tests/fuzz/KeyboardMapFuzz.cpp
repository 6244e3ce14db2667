// Scala keyboard map files (.kbm) of any bytes: read alone, and made into tunings with a few scales unlike one
// another.

#include "TuningPromises.h"

#include <cstddef>
#include <cstdint>

using namespace borstenspiel;

namespace
{
constexpr std::string_view scales[] = {
    {},                                                            // 12-tone equal temperament
    "Just major\n 7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n", // fewer notes than a map's octave
    "Odd\n3\n-100.0\n1500.0\n1900.0\n",                            // pitches below 0 and beyond the period
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    const auto parsed = parseKeyboardMap (text, "folder/fuzz.kbm");
    const auto* refusal = std::get_if<TuningError> (&parsed);
    if (refusal != nullptr)
        TuningPromises::checkRefusal (*refusal, { "fuzz.kbm" });
    else
        TuningPromises::checkMap (std::get<KeyboardMap> (parsed));

    for (const auto scaleText : scales)
    {
        const auto made = makeTuning (scaleText, "fixed.scl", text, "fuzz.kbm");
        if (const auto* error = std::get_if<TuningError> (&made))
        {
            TuningPromises::checkRefusal (*error, { "fixed.scl", "fuzz.kbm" });
            fuzzExpect (refusal == nullptr || error->message == refusal->message,
                        "a map file is refused for the same reason alone and in a tuning");
            continue;
        }
        const auto& tuning = std::get<Tuning> (made);
        fuzzExpect (refusal == nullptr || text.empty(), "a tuning is made only of a map file that reads");
        TuningPromises::checkTuning (tuning, scaleText, text);
        if (refusal == nullptr)
        {
            const auto& map = std::get<KeyboardMap> (parsed);
            fuzzExpect (tuning.map->mapping == map.mapping && tuning.map->referenceKey == map.referenceKey &&
                            tuning.map->referenceFrequency == map.referenceFrequency,
                        "a tuning plays the map as its file gives it");
        }
    }
    return 0;
}
