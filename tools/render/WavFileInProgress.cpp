#include "render/WavFileInProgress.h"

#include "render/RenderError.h"

namespace borstenspiel
{
WavFileInProgress::WavFileInProgress (const juce::File& outputFile, double sampleRate, int numChannels,
                                      int bitsPerSample)
    : output (outputFile)
    , temporary (outputFile, juce::TemporaryFile::useHiddenFile)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        throw RenderError ("cannot write " + output.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw RenderError ("cannot write a WAV file at " + juce::String (sampleRate) + " Hz with " +
                           juce::String (numChannels) + " channels");
    stream.release(); // the writer owns it now
}

void WavFileInProgress::write (const juce::AudioBuffer<float>& samples)
{
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw RenderError ("writing " + output.getFullPathName() + " failed; is the disk full?");
}

void WavFileInProgress::complete (juce::int64 expectedNumSamples)
{
    writer.reset(); // writes the final header and closes the file

    // A failure while closing goes unreported by the writer, so read the header back.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (temporary.getFile()), true));
    if (reader == nullptr || reader->lengthInSamples != expectedNumSamples)
        throw RenderError ("writing " + output.getFullPathName() + " failed; is the disk full?");
    reader.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot move the finished file into place as " + output.getFullPathName());
}
} // namespace borstenspiel
