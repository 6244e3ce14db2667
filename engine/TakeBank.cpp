/*
 * Turns the encoded takes into the per-call lists the voices play from. The constructor works in
 * three passes: it decodes each take into recordings, describes each recording as a CallSample
 * sorted by call, then points callTakes at the finished lists. Each stage refers to the memory of
 * the one before, so recordings and samples must not change after construction. shared() builds
 * one such bank from the embedded table.
 */
#include "engine/TakeBank.h"

#include <TakeFiles.h>

namespace borstenspiel
{
const std::vector<TakeBank::EncodedTake>& TakeBank::embeddedTakes()
{
    // rootHz: where each take's strongest partial lies most of the time (tools/pigcalls/pitch_centre.py), as the
    // recorded pig's recordings were tuned. resources/CREDITS.md says where each take was cut.
    static const std::vector<EncodedTake> takes {
        { TakeFiles::grunt01_ogg, (size_t) TakeFiles::grunt01_oggSize, Call::grunt, 557.0f },
        { TakeFiles::grunt02_ogg, (size_t) TakeFiles::grunt02_oggSize, Call::grunt, 646.0f },
        { TakeFiles::grunt03_ogg, (size_t) TakeFiles::grunt03_oggSize, Call::grunt, 475.0f },
        { TakeFiles::grunt04_ogg, (size_t) TakeFiles::grunt04_oggSize, Call::grunt, 786.0f },
        { TakeFiles::grunt05_ogg, (size_t) TakeFiles::grunt05_oggSize, Call::grunt, 762.0f },
        { TakeFiles::grunt06_ogg, (size_t) TakeFiles::grunt06_oggSize, Call::grunt, 997.0f },
        { TakeFiles::grunt07_ogg, (size_t) TakeFiles::grunt07_oggSize, Call::grunt, 175.0f },
        { TakeFiles::grunt08_ogg, (size_t) TakeFiles::grunt08_oggSize, Call::grunt, 475.0f },
        { TakeFiles::grunt09_ogg, (size_t) TakeFiles::grunt09_oggSize, Call::grunt, 716.0f },
        { TakeFiles::grunt10_ogg, (size_t) TakeFiles::grunt10_oggSize, Call::grunt, 161.0f },
        { TakeFiles::grunt11_ogg, (size_t) TakeFiles::grunt11_oggSize, Call::grunt, 573.0f },
        { TakeFiles::oink01_ogg, (size_t) TakeFiles::oink01_oggSize, Call::oink, 789.0f },
        { TakeFiles::oink02_ogg, (size_t) TakeFiles::oink02_oggSize, Call::oink, 809.0f },
        { TakeFiles::oink03_ogg, (size_t) TakeFiles::oink03_oggSize, Call::oink, 778.0f },
        { TakeFiles::oink04_ogg, (size_t) TakeFiles::oink04_oggSize, Call::oink, 288.0f },
        { TakeFiles::oink05_ogg, (size_t) TakeFiles::oink05_oggSize, Call::oink, 1036.0f },
        { TakeFiles::squeal01_ogg, (size_t) TakeFiles::squeal01_oggSize, Call::squeal, 1721.0f },
        { TakeFiles::squeal02_ogg, (size_t) TakeFiles::squeal02_oggSize, Call::squeal, 1130.0f },
        { TakeFiles::squeal03_ogg, (size_t) TakeFiles::squeal03_oggSize, Call::squeal, 1140.0f },
        { TakeFiles::squeal04_ogg, (size_t) TakeFiles::squeal04_oggSize, Call::squeal, 1148.0f },
        { TakeFiles::squeal05_ogg, (size_t) TakeFiles::squeal05_oggSize, Call::squeal, 3074.0f },
        { TakeFiles::squeal06_ogg, (size_t) TakeFiles::squeal06_oggSize, Call::squeal, 3055.0f },
        { TakeFiles::squeal07_ogg, (size_t) TakeFiles::squeal07_oggSize, Call::squeal, 1001.0f },
    };
    return takes;
}

const TakeBank& TakeBank::shared()
{
    // The first caller pays for decoding the whole table; a thread that asks meanwhile waits until
    // the bank is complete.
    static const TakeBank bank { embeddedTakes() };
    return bank;
}

TakeBank::TakeBank (const std::vector<EncodedTake>& encoded)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Every take decoded before any is described: the samples stay where they are once the list is complete.
    recordings.reserve (encoded.size());
    // Runs parallel to recordings: kept[i] is the take recordings[i] was decoded from. Positions
    // in encoded would not do, since a skipped take shifts those after it: if the second of three
    // fails, recordings[1] comes from encoded[2]. The pointers lead into the caller's list and are
    // used only within this constructor.
    std::vector<const EncodedTake*> kept;
    for (const auto& take : encoded)
    {
        auto recording = DecodedRecording::decode (formats, take.data, take.size);
        const int index = recordingIndex (take.call);
        // The index is checked here because the next pass uses it unchecked to pick one of the
        // three lists in samples.
        if (recording.sampleRate <= 0.0 || recording.samples.getNumSamples() == 0 || index < 0 || index >= 3)
            continue;
        recordings.push_back (std::move (recording));
        kept.push_back (&take);
    }

    // Going through the recordings in order keeps each call's takes in the order they were given.
    for (size_t i = 0; i < recordings.size(); ++i)
        samples[(size_t) recordingIndex (kept[i]->call)].push_back (recordings[i].asCall (kept[i]->rootHz));

    // Done last, because a push_back may move a list's storage and leave an earlier data() pointer
    // dangling. A call without takes keeps its value-initialised entry.
    for (size_t c = 0; c < samples.size(); ++c)
        if (! samples[c].empty())
            callTakes[c] = { samples[c].data(), (int32_t) samples[c].size() };
}
} // namespace borstenspiel
