#pragma once

#include <cstdint>

namespace borstenspiel
{
// How the pigs play the keys. The "style" choice holds these in this order.
enum class PlayingStyle : uint8_t
{
    tuned,  // every call exactly on its note and as long as the key is held: as the instrument always played
    natural // real, whole calls, each one different
};
} // namespace borstenspiel
