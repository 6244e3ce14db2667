#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Measuring helpers for rendered audio.
namespace Audio
{
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Appends the first numSamples of every channel to the collected recordings, one per channel.
inline void append (std::vector<std::vector<float>>& rendered, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (size_t c = 0; c < rendered.size(); ++c)
        rendered[c].insert (rendered[c].end(), buffer.getReadPointer ((int) c),
                            buffer.getReadPointer ((int) c) + numSamples);
}

inline float peak (const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, samples.size()); ++i)
        p = std::max (p, std::abs (samples[i]));
    return p;
}

// The largest difference between two renders of the same length.
inline float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

inline double rms (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    to = std::min (to, samples.size());
    if (to <= from)
        return 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (double) (to - from));
}

// RMS over consecutive windows of the given length.
inline std::vector<double> rmsEnvelope (const std::vector<float>& samples, size_t window)
{
    std::vector<double> env;
    for (size_t at = 0; at + window <= samples.size(); at += window)
        env.push_back (rms (samples, at, at + window));
    return env;
}
inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}
} // namespace Audio
