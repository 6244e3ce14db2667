#pragma once

#include "voice/LaneBlocks.h"
#include "voice/LaneRenderer.h"

#include <algorithm>

// The scheduling of voices side by side: a group of lanes, each following its own voice's control clock.
namespace borstenspiel
{
// Up to a register's width of voices of one model rendered side by side, each lane following its own voice's
// control clock. A group with fewer voices fills its spare lanes with copies of its first, whose results are not
// used.
template<class Lanes>
class LaneGroup
{
public:
    using Model = typename Lanes::Model;
    using L = typename Lanes::Lanes;
    using Mask = typename L::Mask;
    static constexpr int width = L::count;

    void begin (Model* const* voiceModels, int count) noexcept
    {
        for (int i = 0; i < width; ++i)
            models[i] = voiceModels[i < count ? i : 0];
        live = (1u << count) - 1;
        spares = ((1u << width) - 1) & ~live;
        settled = 0;
        calm = 0;
        for (int i = 0; i < width; ++i)
        {
            lanes.gather (i, *models[i]);
            lanes.beginRun (i, *models[i]);
        }
    }

    // The next len samples (at most a stretch) into each voice's row; produced[i] says how many lane i wrote
    // before its note ended.
    void render (float* const* rows, int len, int* produced) noexcept
    {
        for (int i = 0; i < width; ++i)
            produced[i] = 0;

        int position = 0;
        while (position < len && live != 0)
        {
            unsigned due = 0;
            for (unsigned each = live; each != 0; each &= each - 1)
            {
                const int i = lowestLane (each);
                if (models[i]->core.controlStepDue())
                    due |= 1u << i;
            }
            if (due != 0)
                stepControls (due);

            int n = len - position;
            for (unsigned each = live; each != 0; each &= each - 1)
                n = std::min (n, models[lowestLane (each)]->core.samplesBeforeControlStep());

            RunEnds<L> ends;
            lanes.render (models, rendered + position, n, ends);
            for (unsigned each = live; each != 0; each &= each - 1)
            {
                // A lane whose note ended wrote its last sample where its envelope ran out.
                const int i = lowestLane (each);
                produced[i] += ends.written[i];
                models[i]->core.advanceControlClock (ends.written[i]);
            }
            live &= laneBits (lanes.sounding);
            position += n;
        }
        toRows (rows, position, produced);
    }

    // Hands every voice its state back; says which notes ended.
    void end (bool* noteEnded) noexcept
    {
        for (int i = 0; i < width; ++i)
        {
            if (isSpare (i))
                continue;
            lanes.endRun (i);
            lanes.scatter (i, *models[i]);
            noteEnded[i] = (live >> i & 1u) == 0;
        }
    }

private:
    Lanes lanes;
    L rendered[LaneWork::stretch]; // the lanes' samples of the stretch, before they go to the rows
    float spareRow[LaneWork::stretch];
    Model* models[L::count] {};
    // Bit i for lane i: the spare lanes; the real ones whose notes have not ended; those whose voices have had a
    // control step in this block; and of those, the ones whose pressure and timbre did not shape it.
    unsigned spares = 0, live = 0, settled = 0, calm = 0;

    // The stretch's first n samples to the voices' rows, a register's width of samples at a time and the rest
    // lane by lane; spare lanes write into a row of their own. A lane whose note ended wrote on past its end into
    // its own row, where nothing is mixed; a lane has nothing past the group's last rendered sample.
    void toRows (float* const* rows, int n, const int* produced) noexcept
    {
        float* laneRows[L::count];
        for (int i = 0; i < width; ++i)
            laneRows[i] = isSpare (i) ? spareRow : rows[i];
        int transposed = 0;
        for (; transposed + width <= n; transposed += width)
            storeRows (rendered + transposed, laneRows, transposed);
        for (int i = 0; i < width; ++i)
            for (int k = transposed; k < (isSpare (i) ? 0 : produced[i]); ++k)
                laneRows[i][k] = rendered[k].lane (i);
    }

    // The control steps due in the given lanes (bit i for lane i): those whose coefficients stand still but for
    // what follows the pitch all at once, the others each by its voice.
    void stepControls (unsigned due) noexcept
    {
        unsigned together = 0, takenAhead = 0, ahead = 0;
        if constexpr (Lanes::stepsTogether)
        {
            takenAhead = due & laneBits (lanes.stepsAhead());
            // Sounding lanes whose coefficients stand still but for what follows the pitch.
            const unsigned still = calm & live & ~takenAhead;
            if ((due & still) != 0)
                together = laneBits (lanes.steadyLanes (L::maskOfBits (due & still), models));
            // Lanes whose clocks come round later step now with these where they can: a group whose notes were
            // struck on different samples takes its steps once an interval rather than at every lane's own.
            if (together != 0 && (still & ~due) != 0)
                ahead = laneBits (lanes.steadyAhead (L::maskOfBits (still & ~due), models));
        }
        for (unsigned own = due & ~(together | takenAhead); own != 0; own &= own - 1)
            controlStep (lowestLane (own));
        if constexpr (Lanes::stepsTogether)
        {
            if (takenAhead != 0)
                lanes.stepTakenAhead (withSpares (takenAhead));
            if (together != 0)
                lanes.stepTogether (withSpares (together), withSpares (ahead));
            for (unsigned stepped = together | takenAhead; stepped != 0; stepped &= stepped - 1)
                models[lowestLane (stepped)]->core.restartControlClock();
        }
    }

    bool isSpare (int i) const noexcept { return (spares >> i & 1u) != 0; }

    // The lanes with the given bits (bit i for lane i), and the spare lanes, which repeat the first voice, with it.
    Mask withSpares (unsigned bits) const noexcept { return L::maskOfBits ((bits & 1u) != 0 ? bits | spares : bits); }

    void controlStep (int i) noexcept
    {
        auto& model = *models[i];
        lanes.endRun (i);
        lanes.beforeControls (i, model);
        const bool wasShaping = model.shapesAnyCoefficient(); // asked before the step, which may glide it back
        model.updateControls();
        model.core.restartControlClock();
        // Within a block the knobs, the velocity, the call and the rate stand still: after a voice's first control
        // step in the block only what follows its pitch, its breath and its random draws can change, unless the
        // note's pressure or timbre shape it or it is a natural call, which may move any coefficient. (Were that
        // ever not so, the lanes would no longer sound bit for bit as the voices one by one, which the tests hold
        // them to.)
        const unsigned bit = 1u << i;
        const bool anyCoefficientMoved = (settled & bit) == 0 || wasShaping;
        settled |= bit;
        calm = model.shapesAnyCoefficient() ? calm & ~bit : calm | bit; // what the next step will ask
        for (int j = i; j < width; ++j)                                 // spare lanes repeat the first voice
        {
            if (models[j] != &model)
                continue;
            if (anyCoefficientMoved)
                lanes.gatherControls (j, model);
            else
                lanes.gatherStepControls (j, model);
            lanes.beginRun (j, model);
            if (spares == 0)
                return;
        }
    }
};
} // namespace borstenspiel
