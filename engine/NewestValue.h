#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace borstenspiel
{
// Hands the newest of a value, written now and then off the audio thread, to the audio thread, which never
// waits, locks or allocates for it: three slots, one being written, one being read and one in between that
// the two swap theirs with.
template<class T>
class NewestValue
{
public:
    explicit NewestValue (const T& initial)
        : slots { initial, initial, initial }
    {
    }

    // The writer's side: one writer at a time (callers serialise).
    void publish (const T& value)
    {
        slots[(std::size_t) writing] = value;
        writing = between.exchange (writing | freshFlag, std::memory_order_acq_rel) & indexMask;
    }

    // The reader's side: the newest value published, valid until the reader's next call.
    const T& newest() noexcept
    {
        if ((between.load (std::memory_order_relaxed) & freshFlag) != 0)
            reading = between.exchange (reading, std::memory_order_acq_rel) & indexMask;
        return slots[(std::size_t) reading];
    }

private:
    static constexpr int indexMask = 3, freshFlag = 4;

    std::array<T, 3> slots;
    int writing = 0, reading = 1;
    std::atomic<int> between { 2 };
};
} // namespace borstenspiel
