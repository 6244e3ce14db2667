#pragma once

#include <cstdint>

namespace borstenspiel
{
// How a pig plays a note: "Gestimmt", exactly on the note's pitch for as long as the key is held, or
// "Natürlich", one whole real call of its own length and shape. The "style" choice holds these in this order.
enum class PlayingStyle : uint8_t
{
    tuned,
    natural
};

// A raw value of the "style" choice as a style: whatever a host writes (a NaN counts as tuned) names one.
constexpr PlayingStyle styleFromChoiceValue (float raw) noexcept
{
    return raw >= 0.5f ? PlayingStyle::natural : PlayingStyle::tuned;
}
} // namespace borstenspiel
