// The shipped sound models, compiled here once for the processor every build assumes.

#include "voice/RecordedPig.h"
#include "voice/SyntheticPig.h"

namespace borstenspiel
{
template struct SyntheticPigModel<FastVoiceMaths, SixBandBank>;
template struct RecordingReader<double, const float*>;
template struct RecordedPigModel<FastVoiceMaths>;
template void RecordedPigModel<FastVoiceMaths>::controlStep<false>() noexcept;
template void RecordedPigModel<FastVoiceMaths>::controlStep<true>() noexcept;
template float RecordedPigModel<FastVoiceMaths>::speedFactor<false> (float) const noexcept;
template float RecordedPigModel<FastVoiceMaths>::speedFactor<true> (float) const noexcept;
} // namespace borstenspiel
