#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace borstenspiel
{
// Carries a program a host chose to the message thread, where presets load. Hosts choose on the message thread,
// on a thread of their own, or on the audio thread; on any but the message thread the choice is only a number
// stored, with no allocation, lock or wait, and a timer on the message thread loads the newest one.
class ProgramHandover : private juce::Timer
{
public:
    // Loads the given program; called on the message thread only.
    explicit ProgramHandover (std::function<void (int)> loadOnMessageThread);
    ~ProgramHandover() override;

    // From any thread: at once on the message thread, on its next tick from any other.
    void choose (int program);
    // The program chosen and not loaded yet, or -1.
    int waiting() const noexcept;
    // Forgets a program not loaded yet: a sound loaded since is the newer choice.
    void cancel() noexcept;

    static constexpr int ticksPerSecond = 20;

private:
    void timerCallback() override;
    bool onMessageThread() const noexcept;

    std::function<void (int)> load;
    std::atomic<int> handedOver { -1 };
    // The message thread as last seen from the timer. Asking the framework takes a lock, which the audio thread
    // may not; and the message thread can change (on Linux a VST3 host's own thread becomes it once the host
    // shows the window), which the next tick sees.
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ProgramHandover)
};
} // namespace borstenspiel
