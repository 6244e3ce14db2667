#pragma once

// Scala files for the window's tests: their texts, a tuning made of them, and files to drop.

#include "engine/Tuning.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace borstenspiel
{
namespace Scales
{
// 19 equal steps to the octave, written out as cents; without a map its 1/1 is key 60 at 261.6256 Hz.
inline std::string nineteenToneEqual()
{
    std::string text = "! nineteen.scl\n19-tone equal temperament\n 19\n!\n";
    for (int step = 1; step <= 19; ++step)
    {
        char line[32];
        std::snprintf (line, sizeof line, " %.5f\n", 1200.0 * step / 19.0);
        text += line;
    }
    return text;
}

// Five-limit just intonation on C, its A at 440 Hz on key 69, C sharp left out of the keyboard.
inline const std::string just = "! just.scl\nFive-limit just intonation\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n"
                                "8/5\n5/3\n9/5\n15/8\n2/1\n";
inline const std::string justMap =
    "! just.kbm\n12\n0\n127\n60\n69\n440.0\n12\n! the keys from C up\n0\nx\n2\n3\n4\n5\n6\n"
    "7\n8\n9\n10\n11\n";

// What the keys sound at in the 19-tone scale without a map: one step a key from middle C.
inline double nineteenToneHz (int key)
{
    return 261.625565 * std::pow (2.0, (key - 60) / 19.0);
}

// What the keys sound at in the just scale with its map: C at 440 Hz · 3/5, each key its ratio above the C below it.
inline double justHz (int key)
{
    constexpr double ratios[] = { 1.0,         16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0, 5.0 / 4.0, 4.0 / 3.0,
                                  45.0 / 32.0, 3.0 / 2.0,   8.0 / 5.0, 5.0 / 3.0, 9.0 / 5.0, 15.0 / 8.0 };
    const int fromC = key - 60;
    const int octave = (fromC >= 0 ? fromC : fromC - 11) / 12;
    return 440.0 / (5.0 / 3.0) * ratios[fromC - 12 * octave] * std::pow (2.0, octave);
}

inline Tuning tuningOf (const std::string& scale, const std::string& map = {})
{
    auto made = makeTuning (scale, "test.scl", map, map.empty() ? "" : "test.kbm");
    if (auto* error = std::get_if<TuningError> (&made))
        ADD_FAILURE() << error->message;
    return std::get<Tuning> (made);
}

// Files written into a folder of their own, gone with it.
struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }

    juce::String write (const char* name, const std::string& text) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (juce::String::fromUTF8 (text.c_str()), false, false, "\n");
        return file.getFullPathName();
    }

    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tunings", "");
};
} // namespace Scales
} // namespace borstenspiel
