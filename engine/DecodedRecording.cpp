/*
 * Turns encoded audio into one channel of samples scaled to a common peak, and describes loops
 * over them as calls. Missing bytes or an unrecognised format return early, before the sample rate
 * is set.
 */
#include "engine/DecodedRecording.h"

#include <limits>

namespace borstenspiel
{
DecodedRecording DecodedRecording::decode (juce::AudioFormatManager& formats, const void* bytes, size_t size)
{
    DecodedRecording recording;
    if (bytes == nullptr || size == 0)
        return recording;

    // With false the stream reads the caller's bytes in place, so they must last until this
    // function returns.
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes, size, false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return recording;

    auto& destination = recording.samples;
    const auto length = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), reader->lengthInSamples);
    destination.setSize (1, length);
    destination.clear();
    if (length > 0)
        reader->read (&destination, 0, length, 0, true, false); // the first channel only

    // A peak of 0.45 gives a gain of 2; silence is left alone, as it would divide by zero.
    const float peak = destination.getMagnitude (0, length);
    if (peak > 0.0f)
        destination.applyGain (0.9f / peak);

    recording.sampleRate = reader->sampleRate;
    return recording;
}

CallSample DecodedRecording::asCall (float rootHz, float loopStartSeconds, float loopEndSeconds) const noexcept
{
    CallSample call;
    // Borrowed, not copied: the call is valid only while this recording keeps its buffer.
    call.data = samples.getReadPointer (0);
    call.numSamples = samples.getNumSamples();
    call.sampleRate = (float) sampleRate;
    call.rootHz = rootHz;
    call.loopStartSeconds = loopStartSeconds;
    call.loopEndSeconds = loopEndSeconds;
    return call;
}
} // namespace borstenspiel
