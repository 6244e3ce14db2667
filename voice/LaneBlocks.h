#pragma once

#include "voice/Lanes.h"
#include "voice/VoiceCore.h"

#include <cstdint>

// The building blocks of voices side by side, for any lane type L (sse2::FloatLanes or avx2::FloatLanes). Every
// template here takes the lane type, so each instruction set's copy has names of its own.
namespace borstenspiel
{
// Generators side by side, each lane the same stream its own Xorshift32 would give.
template<class L>
struct XorshiftLanes
{
    typename L::Ints state;

    uint32_t lane (int i) const noexcept { return state.lane (i); }
    void setLane (int i, uint32_t value) noexcept { state.setLane (i, value); }

    L next() noexcept
    {
        state = state ^ shiftedLeft (state, 13);
        state = state ^ shiftedRight (state, 17);
        state = state ^ shiftedLeft (state, 5);
        // The unsigned value as a float, rounded once as the single conversion rounds it: both 16-bit halves
        // convert exactly, and so does the scaling of the upper one, leaving one rounding in the sum.
        const L high = toFloat (shiftedRight (state, 16)) * L (65536.0f);
        const L low = toFloat (state & typename L::Ints (0xffff));
        return (high + low) * L (4.6566128730773926e-10f) - L (1.0f);
    }
};

// Moving values between one voice (float, bool, or a whole number a float holds exactly) and lane i of several (L,
// its mask).
template<class L>
struct IntoLane
{
    int index;
    void operator() (L& lanes, float value) const noexcept { lanes.setLane (index, value); }
    void operator() (L& lanes, int32_t value) const noexcept { lanes.setLane (index, (float) value); }
    void operator() (typename L::Mask& lanes, bool value) const noexcept { setLane (lanes, index, value); }
};

template<class L>
struct OutOfLane
{
    int index;
    void operator() (const L& lanes, float& value) const noexcept { value = lanes.lane (index); }
    void operator() (const L& lanes, int32_t& value) const noexcept { value = (int32_t) lanes.lane (index); }
    void operator() (const typename L::Mask& lanes, bool& value) const noexcept { value = lane (lanes, index); }
};

// Where in a run of n samples each lane's note ended: after the sample in which its envelope ran out. The
// lanes keep what sounded after every sample; the run is searched only when a note ended in it.
template<class L>
struct RunEnds
{
    using Mask = typename L::Mask;

    int written[L::count];
    Mask soundingAfter[VoiceCore::controlInterval];

    void find (Mask before, Mask after, int n) noexcept
    {
        for (auto& w : written)
            w = n;
        if (! anyLane (before != after))
            return;
        for (int i = 0; i < L::count; ++i)
        {
            if (! lane (before, i) || lane (after, i))
                continue;
            int k = 0;
            while (lane (soundingAfter[k], i))
                ++k;
            written[i] = k + 1;
        }
    }
};

// The lowest lane whose bit is set (bit i for lane i; one must be).
inline int lowestLane (unsigned bits) noexcept
{
    return __builtin_ctz (bits);
}

// The library's function f of the lanes in a mask, one lane at a time: the very values a voice's own step gets.
// The other lanes keep x.
template<class L, class F>
L laneByLane (L x, typename L::Mask which, F&& f) noexcept
{
    alignas (32) float values[L::count];
    x.store (values);
    for (int i = 0; i < L::count; ++i)
        if (lane (which, i))
            values[i] = f (values[i]);
    return L::load (values);
}
} // namespace borstenspiel
