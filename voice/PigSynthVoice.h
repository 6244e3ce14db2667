#pragma once

#include "voice/PigVoiceFrame.h"
#include "voice/RecordedPig.h"
#include "voice/SyntheticPig.h"

namespace borstenspiel
{
// The instrument's voice: the frame with its two sound models.
using PigSynthVoice = PigVoiceFrame<SyntheticPig, RecordedPig>;
} // namespace borstenspiel
