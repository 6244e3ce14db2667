#pragma once

#include <juce_core/juce_core.h>

// The credits line shown while the real recordings play: each one's title, source and licence.
inline juce::String recordingCredits()
{
    return juce::String::fromUTF8 ("\xe2\x80\x9eGrunzen\xe2\x80\x9c \xc2\xb7 Tux Paint \xc2\xb7 GPL-2.0+ \xe2\x80\x93 "
                                   "\xe2\x80\x9eQuieken\xe2\x80\x9c \xc2\xb7 qABCs \xc2\xb7 GPL-3.0+");
}
