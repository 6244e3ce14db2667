#include "engine/BorstenspielProcessor.h"

#include <BinaryData.h>

#include <limits>

namespace borstenspiel
{
namespace
{
// Where each call sits in its recording and the pitch it has there.
struct CallRegion
{
    float rootHz, loopStartSeconds, loopEndSeconds;
};

constexpr CallRegion gruntRegion { 277.5f, 0.12f, 0.6f };
constexpr CallRegion oinkRegion { 277.5f, 0.3f, 0.6f }; // a later, shorter part of the same grunt
constexpr CallRegion squealRegion { 2100.0f, 0.28f, 1.05f };

CallSample describe (const juce::AudioBuffer<float>& recording, double rate, CallRegion region)
{
    CallSample call;
    call.data = recording.getReadPointer (0);
    call.numSamples = recording.getNumSamples();
    call.sampleRate = (float) rate;
    call.rootHz = region.rootHz;
    call.loopStartSeconds = region.loopStartSeconds;
    call.loopEndSeconds = region.loopEndSeconds;
    return call;
}
} // namespace

void BorstenspielProcessor::loadCallSamples()
{
    loadCallSamples ({ BinaryData::piggruntmardun_ogg, (size_t) BinaryData::piggruntmardun_oggSize },
                     { BinaryData::pigletsquealquillbrook_flac, (size_t) BinaryData::pigletsquealquillbrook_flacSize });
}

// Both recordings or none: a call set with one recording missing would play some calls real and others
// synthetic, so a note's sound would depend on which call it happens to be.
void BorstenspielProcessor::loadCallSamples (RecordingBytes grunt, RecordingBytes squeal)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const double gruntRate = decodeRecording (formats, grunt.data, grunt.size, gruntBuffer);
    const double squealRate = decodeRecording (formats, squeal.data, squeal.size, squealBuffer);
    if (gruntRate <= 0.0 || squealRate <= 0.0)
        return;

    settings.calls[0] = describe (gruntBuffer, gruntRate, gruntRegion);
    settings.calls[1] = describe (gruntBuffer, gruntRate, oinkRegion);
    settings.calls[2] = describe (squealBuffer, squealRate, squealRegion);
}

double BorstenspielProcessor::decodeRecording (juce::AudioFormatManager& formats, const void* bytes, size_t size,
                                               juce::AudioBuffer<float>& destination)
{
    if (bytes == nullptr || size == 0)
        return 0.0;

    auto stream = std::make_unique<juce::MemoryInputStream> (bytes, size, false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return 0.0;

    const auto length = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), reader->lengthInSamples);
    destination.setSize (1, length);
    destination.clear();
    if (length > 0)
        reader->read (&destination, 0, length, 0, true, false); // the first channel only

    const float peak = destination.getMagnitude (0, length);
    if (peak > 0.0f)
        destination.applyGain (0.9f / peak);

    return reader->sampleRate;
}
} // namespace borstenspiel
