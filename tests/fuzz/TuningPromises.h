#pragma once

// What the Scala readers promise of every file, whatever its bytes: shared by the fuzz targets that reach them.

#include "FuzzExpect.h"
#include "engine/Tuning.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

namespace borstenspiel
{
namespace TuningPromises
{
// A refusal names one of the files it was given, says what is wrong, and reads as text.
inline void checkRefusal (const TuningError& error, std::initializer_list<std::string_view> fileNames)
{
    bool namesAFile = false;
    for (const auto name : fileNames)
        namesAFile =
            namesAFile || (error.message.compare (0, name.size(), name) == 0 && error.message.size() > name.size() + 2);
    fuzzExpect (namesAFile, "a refusal begins with the file's name and says what is wrong");
    fuzzExpect (isValidUtf8 (error.message), "a refusal is UTF-8 text");
}

inline void checkScale (const ScalaScale& scale)
{
    fuzzExpect (scale.cents.size() <= (std::size_t) maxScaleNotes, "a scale has no more notes than allowed");
    for (const auto cents : scale.cents)
        fuzzExpect (std::isfinite (cents), "every pitch of a scale is a finite number of cents");
    fuzzExpect (isValidUtf8 (scale.description), "a scale's description is UTF-8 text");
    fuzzExpect (scale.description.find_first_of ("\r\n") == std::string::npos, "a description is one line");
}

inline void checkMap (const KeyboardMap& map)
{
    fuzzExpect (map.size >= 0 && map.size <= maxKeyboardMapSize, "a map has no more entries than allowed");
    fuzzExpect (map.mapping.size() == (std::size_t) map.size, "a map holds as many entries as its size says");
    const auto isKey = [] (int key) { return key >= 0 && key < KeyPitches::keyCount; };
    fuzzExpect (isKey (map.firstKey) && isKey (map.lastKey) && map.firstKey <= map.lastKey,
                "a map's range of keys lies on the keyboard");
    fuzzExpect (isKey (map.middleKey) && isKey (map.referenceKey), "a map's middle and reference keys are keys");
    fuzzExpect (std::isfinite (map.referenceFrequency) && map.referenceFrequency > 0.0,
                "a map's reference frequency is a finite number of hertz above 0");
}

// A tuning that was made plays: it keeps its texts as loaded, every key that sounds has a finite pitch, and a
// map sounds no key outside its range and tunes its reference key to the reference frequency.
inline void checkTuning (const Tuning& tuning, std::string_view scaleText, std::string_view mapText)
{
    fuzzExpect (tuning.scaleText == scaleText && tuning.mapText == mapText,
                "a tuning keeps its files' texts byte for byte");
    fuzzExpect (tuning.standard == (scaleText.empty() && mapText.empty()), "standard tuning means no files");
    checkScale (tuning.scale);
    fuzzExpect (! tuning.scale.cents.empty(), "a tuning's scale has a period");
    fuzzExpect (tuning.map.has_value() == ! mapText.empty(), "a tuning has a map exactly when it was given one");

    const auto& pitches = tuning.pitches;
    for (int key = 0; key < KeyPitches::keyCount; ++key)
    {
        const auto k = (std::size_t) key;
        fuzzExpect (! pitches.mapped[k] || std::isfinite (pitches.semitones[k]), "a key that sounds has a pitch");
        fuzzExpect (tuning.map.has_value() || pitches.mapped[k], "without a map every key sounds");
    }

    if (tuning.map)
    {
        const auto& map = *tuning.map;
        checkMap (map);
        for (int key = 0; key < KeyPitches::keyCount; ++key)
            fuzzExpect (! pitches.mapped[(std::size_t) key] || (key >= map.firstKey && key <= map.lastKey),
                        "no key outside the map's range sounds");
        if (map.referenceKey >= map.firstKey && map.referenceKey <= map.lastKey)
        {
            const auto reference = (std::size_t) map.referenceKey;
            const auto expected = (float) (69.0 + 12.0 * std::log2 (map.referenceFrequency / 440.0));
            fuzzExpect (pitches.mapped[reference] && pitches.semitones[reference] == expected,
                        "the reference key sounds the reference frequency");
        }
    }
}
} // namespace TuningPromises
} // namespace borstenspiel
