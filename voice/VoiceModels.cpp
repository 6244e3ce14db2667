// The shipped sound models, compiled here once for the processor every build assumes.

#include "voice/RecordedPig.h"
#include "voice/SyntheticPig.h"

namespace borstenspiel
{
template struct SyntheticPigModel<FastVoiceMaths, SixBandBank>;
template struct RecordingReader<double, const float*>;
template struct RecordedPigModel<FastVoiceMaths>;
} // namespace borstenspiel
