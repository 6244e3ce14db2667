#pragma once

#include <cstdio>
#include <string>

// Scala files the tests tune the instrument with, as their texts.
namespace TuningTexts
{
// 19 equal steps to the octave, written out as cents.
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
inline const std::string justScale = "! just.scl\nFive-limit just intonation\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n"
                                     "3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
inline const std::string justMap = "! just.kbm\n12\n0\n127\n60\n69\n440.0\n12\n! the keys from C up\n0\nx\n2\n3\n4\n5\n"
                                   "6\n7\n8\n9\n10\n11\n";
} // namespace TuningTexts
