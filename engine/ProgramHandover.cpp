/*
 * Passes a chosen program to the load callback, directly on the message thread and otherwise
 * through one atomic slot that the timer empties, so of several choices between two ticks just the
 * last is loaded.
 */
#include "engine/ProgramHandover.h"

namespace borstenspiel
{
ProgramHandover::ProgramHandover (std::function<void (int)> loadOnMessageThread)
    : load (std::move (loadOnMessageThread))
{
    // Made on the message thread, it knows that thread before the first tick.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread = juce::Thread::getCurrentThreadId();
    startTimerHz (ticksPerSecond);
}

ProgramHandover::~ProgramHandover()
{
    // Stopped before load and handedOver are destroyed, which happens ahead of the timer base.
    stopTimer();
}

void ProgramHandover::choose (int program)
{
    if (onMessageThread())
    {
        // An older number still waiting would otherwise load over this one at the next tick.
        cancel();
        load (program);
        return;
    }
    handedOver.store (program, std::memory_order_release);
}

int ProgramHandover::waiting() const noexcept
{
    return handedOver.load (std::memory_order_acquire);
}

void ProgramHandover::cancel() noexcept
{
    handedOver.store (-1, std::memory_order_release);
}

void ProgramHandover::timerCallback()
{
    messageThread = juce::Thread::getCurrentThreadId();
    // Taking and clearing in one step keeps a choice arriving in between from being wiped
    // unloaded.
    if (const auto program = handedOver.exchange (-1, std::memory_order_acq_rel); program >= 0)
        load (program);
}

bool ProgramHandover::onMessageThread() const noexcept
{
    return messageThread.load() == juce::Thread::getCurrentThreadId();
}
} // namespace borstenspiel
