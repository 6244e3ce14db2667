#pragma once

#include <cstdint>

namespace borstenspiel
{
// The call a pig makes. The "call" choice holds these in this order; a note never plays byKey itself.
enum class Call : int32_t
{
    byKey,
    grunt,
    oink,
    squeal
};

// The call a note plays: the chosen one, or by its key: grunts below C3 (48), squeals from C5 (72).
constexpr Call callForNote (Call chosen, int note) noexcept
{
    if (chosen != Call::byKey)
        return chosen;
    return note < 48 ? Call::grunt : (note < 72 ? Call::oink : Call::squeal);
}

// A raw value of the "call" choice as a call: truncated to an item and held within them, so that whatever a
// host writes (a NaN counts as byKey) names a call.
constexpr Call callFromChoiceValue (float raw) noexcept
{
    return raw >= 3.0f ? Call::squeal : (raw >= 1.0f ? Call (int32_t (raw)) : Call::byKey);
}

// The recording a call plays from: grunt, oink and squeal in that order.
constexpr int32_t recordingIndex (Call call) noexcept
{
    return int32_t (call) - 1;
}
} // namespace borstenspiel
