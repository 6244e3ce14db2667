// Scala scale files (.scl) of any bytes: read alone, and made into a tuning without a map and with one.

#include "TuningPromises.h"

#include <cstddef>
#include <cstdint>

using namespace borstenspiel;

namespace
{
// Five-limit just intonation's map: A = 440 Hz on key 69, C sharp left out, the formal octave twelve degrees
// (wrapping scales of fewer notes).
constexpr std::string_view whiteAndBlackKeys =
    "! just.kbm\n12\n0\n127\n60\n69\n440.0\n12\n! the keys from C up\n0\nx\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    const auto parsed = parseScale (text, "folder/fuzz.scl");
    const auto* refusal = std::get_if<TuningError> (&parsed);
    if (refusal != nullptr)
        TuningPromises::checkRefusal (*refusal, { "fuzz.scl" });
    else
        TuningPromises::checkScale (std::get<ScalaScale> (parsed));

    for (const auto mapText : { std::string_view {}, whiteAndBlackKeys })
    {
        const auto made = makeTuning (text, "fuzz.scl", mapText, "just.kbm");
        if (const auto* error = std::get_if<TuningError> (&made))
        {
            TuningPromises::checkRefusal (*error, { "fuzz.scl", "just.kbm" });
            fuzzExpect (refusal == nullptr || error->message == refusal->message,
                        "a scale file is refused for the same reason alone and in a tuning");
            continue;
        }
        const auto& tuning = std::get<Tuning> (made);
        fuzzExpect (refusal == nullptr || text.empty(), "a tuning is made only of a scale file that reads");
        TuningPromises::checkTuning (tuning, text, mapText);
        if (refusal == nullptr)
            fuzzExpect (tuning.scale.cents == std::get<ScalaScale> (parsed).cents,
                        "a tuning plays the scale as its file gives it");
    }
    return 0;
}
