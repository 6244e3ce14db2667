#pragma once

#include "voice/NoteExpression.h"

#include <array>
#include <cstdint>

namespace borstenspiel
{
// The sixteen MIDI channels as players' gear uses them to express notes: every channel's pitch-bend range (set
// by RPN 0), the MPE zones (set by RPN 6 on channel 1 or 16), each channel's bend, pressure and timbre
// (controller 74), and the pressure on every key. It answers how a note on a channel is played. Channels are
// numbered 1 to 16; anything out of range is ignored, values are clamped. Plain data: nothing is allocated.
class ExpressionChannels
{
public:
    static constexpr int channelCount = 16;
    static constexpr float plainBendRange = 2.0f;   // semitones either way, outside MPE and on a zone's manager
    static constexpr float memberBendRange = 48.0f; // on an MPE zone's member channels
    static constexpr float largestBendRange = 96.0f;

    void pitchWheel (int channel, int position) noexcept; // 0..16383, 8192 is the middle
    void channelPressure (int channel, int value) noexcept;
    void keyPressure (int channel, int key, int value) noexcept;
    // A new note on the key: the pressure left from an earlier one goes.
    void noteStarts (int channel, int key) noexcept;

    // Controllers: RPN selection (101, 100, and 99/98 for NRPN, which is ignored), data entry (6, 38) for RPN 0
    // and RPN 6, timbre (74) and reset all controllers (121). Returns whether any note's expression may have
    // changed (then every note should be asked again).
    bool controller (int channel, int number, int value) noexcept;

    // How a note on the channel and key is played: its channel's bend, pressure and timbre, the key's own
    // pressure, and in an MPE zone its manager channel's too.
    NoteExpression expressionOf (int channel, int key) const noexcept;

    // Whether what arrives on a channel acts on a note of another: on its own channel's notes, and a zone's
    // manager on every note of the zone.
    bool reaches (int sourceChannel, int noteChannel) const noexcept;

    // The channels a message on this channel acts for: a zone's manager and its members for a manager, else the
    // channel alone.
    struct ChannelSpan
    {
        int first, last;
    };
    ChannelSpan actsFor (int channel) const noexcept;

    // Whether the channel is one of an MPE zone's member channels, whose notes each have a channel of their own.
    bool isMemberChannel (int channel) const noexcept { return managerOf (channel) > 0 && ! isManager (channel); }

    float bendRange (int channel) const noexcept; // semitones either way
    int lowerZoneMembers() const noexcept { return lowerMembers; }
    int upperZoneMembers() const noexcept { return upperMembers; }

private:
    static constexpr uint8_t notSelected = 127; // RPN 127/127 is the null parameter

    struct Channel
    {
        int wheel = 8192;
        uint8_t pressure = 0;
        uint8_t timbre = 64;
        float ownBendRange = plainBendRange; // outside a zone's members
        // The parameter data entry goes to (MSB, LSB), and whether an NRPN was chosen after it.
        uint8_t parameterHigh = notSelected, parameterLow = notSelected;
        bool nonRegistered = false;
        uint8_t rangeSemitones = 2; // the last data entry's coarse value for RPN 0
        std::array<uint8_t, 128> keyPressure {};
    };

    std::array<Channel, channelCount> channels {};
    int lowerMembers = 0, upperMembers = 0; // member channels of the zones managed by channel 1 and channel 16
    float lowerMemberRange = memberBendRange, upperMemberRange = memberBendRange;

    static bool isChannel (int channel) noexcept { return channel >= 1 && channel <= channelCount; }
    Channel& at (int channel) noexcept { return channels[(size_t) (channel - 1)]; }
    const Channel& at (int channel) const noexcept { return channels[(size_t) (channel - 1)]; }

    bool isManager (int channel) const noexcept
    {
        return (channel == 1 && lowerMembers > 0) || (channel == channelCount && upperMembers > 0);
    }
    // The manager of the zone the channel belongs to, 0 outside any zone.
    int managerOf (int channel) const noexcept;
    float bendOf (int channel) const noexcept;
    float timbreOf (int channel) const noexcept;

    void dataEntry (int channel, bool coarse, int value) noexcept;
    void setBendRange (int channel, float semitones) noexcept;
    void setZone (int manager, int members) noexcept;
    void resetControllers (int channel) noexcept;
};
} // namespace borstenspiel
