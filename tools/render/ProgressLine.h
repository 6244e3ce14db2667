#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace borstenspiel
{
// "Rendering… 42 %" on stderr, rewritten in place. Short renders finish before it would be worth reading, so
// it appears only once half a second has passed.
class ProgressLine
{
public:
    ~ProgressLine() { finish(); }

    void update (double fraction)
    {
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent || juce::Time::getMillisecondCounterHiRes() - startMs < delayMs)
            return;
        lastPercent = percent;
        std::cerr << "\rRendering… " << percent << " %" << std::flush;
    }

    // Clears the line, if one was shown, for what is printed next.
    void finish()
    {
        if (lastPercent >= 0)
            std::cerr << "\r                    \r" << std::flush;
        lastPercent = -1;
    }

private:
    static constexpr double delayMs = 500.0;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    int lastPercent = -1;
};
} // namespace borstenspiel
