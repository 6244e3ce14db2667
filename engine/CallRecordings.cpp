/*
 * Decodes the grunt and squeal recordings during construction, then lays three loop regions over
 * them, two of which share the grunt's samples. The calls are filled in only after both decodes
 * have succeeded.
 */
#include "engine/CallRecordings.h"

#include <BinaryData.h>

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

CallSample describe (const DecodedRecording& recording, CallRegion region)
{
    return recording.asCall (region.rootHz, region.loopStartSeconds, region.loopEndSeconds);
}

DecodedRecording decode (CallRecordings::Bytes bytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return DecodedRecording::decode (formats, bytes.data, bytes.size);
}
} // namespace

CallRecordings::CallRecordings (Bytes gruntBytes, Bytes squealBytes)
    : grunt (decode (gruntBytes))
    , squeal (decode (squealBytes))
{
    // decode() sets a rate only once a reader was made, so zero or less marks a failure.
    if (grunt.sampleRate <= 0.0 || squeal.sampleRate <= 0.0)
        return;

    callSamples[0] = describe (grunt, gruntRegion);
    callSamples[1] = describe (grunt, oinkRegion);
    callSamples[2] = describe (squeal, squealRegion);
}

const CallRecordings& CallRecordings::embedded()
{
    // The language guards a function's static, so a thread that arrives during the first decode
    // waits for it to finish.
    static const CallRecordings recordings {
        { BinaryData::piggruntmardun_ogg, (size_t) BinaryData::piggruntmardun_oggSize },
        { BinaryData::pigletsquealquillbrook_flac, (size_t) BinaryData::pigletsquealquillbrook_flacSize }
    };
    return recordings;
}
} // namespace borstenspiel
