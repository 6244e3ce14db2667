#pragma once

#include "support/VoiceRig.h"
#include "voice/PigSynthVoice.h"

#include <cmath>
#include <functional>
#include <vector>

namespace borstenspiel
{
inline constexpr double rate = 48000.0;

inline int samplesFor (double seconds, double sampleRate = rate)
{
    return (int) std::lround (seconds * sampleRate);
}

// One note held on a fresh single-voice rig, rendered in mono: what one pig sounds like.
struct HeldNote
{
    int key = 60;
    float velocity = 1.0f;
    double seconds = 1.0;
    std::function<void (VoiceSettings&)> configure = [] (VoiceSettings&) {};
    int wheel = 8192;
    double sampleRate = rate;
    double releaseAfter = -1.0; // seconds; negative: held to the end
    int midiChannel = 1;
};

template<class Voice = PigSynthVoice>
std::vector<float> render (const HeldNote& n)
{
    VoiceRig<Voice> rig (1, n.sampleRate, 1);
    n.configure (rig.settings);
    MidiEvents start { { 0, juce::MidiMessage::pitchWheel (n.midiChannel, n.wheel) },
                       { 0, on (n.key, n.velocity, n.midiChannel) } };
    rig.block (64, start);
    const int total = samplesFor (n.seconds, n.sampleRate);
    const int releaseAt = n.releaseAfter >= 0.0 ? samplesFor (n.releaseAfter, n.sampleRate) : total;
    for (int done = 64; done < total;)
    {
        const int len = std::min (256, total - done);
        MidiEvents events;
        if (releaseAt >= done && releaseAt < done + len)
            events.push_back ({ releaseAt - done, off (n.key, n.midiChannel) });
        rig.block (len, events);
        done += len;
    }
    return rig.channel (0);
}
} // namespace borstenspiel
