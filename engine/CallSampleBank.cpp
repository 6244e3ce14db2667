/*
 * Fills the voices' settings with calls over decoded recordings, either the shared set or one this
 * processor owns.
 */
#include "engine/BorstenspielProcessor.h"
#include "engine/TakeBank.h"

namespace borstenspiel
{
void BorstenspielProcessor::loadCallSamples()
{
    settings.calls = CallRecordings::embedded().calls();
    settings.takes = TakeBank::shared().takes();
}

void BorstenspielProcessor::loadCallSamples (RecordingBytes grunt, RecordingBytes squeal)
{
    auto recordings = std::make_unique<const CallRecordings> (grunt, squeal);
    settings.calls = recordings->calls();
    // Assigned last, because it frees any earlier recordings, which settings.calls has stopped
    // pointing into by now.
    ownRecordings = std::move (recordings);
}
} // namespace borstenspiel
