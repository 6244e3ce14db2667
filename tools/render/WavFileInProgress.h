#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace borstenspiel
{
// A WAV file being written. The samples go to a hidden temporary file beside the output, which replaces the
// output only in complete(); if anything goes wrong before, the temporary file is removed and the output is
// left as it was.
class WavFileInProgress
{
public:
    // Throws RenderError when the output's folder cannot take the file.
    WavFileInProgress (const juce::File& output, double sampleRate, int numChannels, int bitsPerSample);

    // Throws RenderError when the samples cannot be written, e.g. on a full disk.
    void write (const juce::AudioBuffer<float>& samples);

    // Closes the file, checks that it reads back whole and moves it into place; throws RenderError otherwise.
    void complete (juce::int64 expectedNumSamples);

private:
    juce::File output;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (WavFileInProgress)
};
} // namespace borstenspiel
