#include "engine/ExpressionChannels.h"

#include <algorithm>

namespace borstenspiel
{
namespace
{
uint8_t midiValue (int value) noexcept
{
    return (uint8_t) std::clamp (value, 0, 127);
}

// Which part a channel plays in the zones: none, a zone's manager or one of its members.
enum class Role
{
    plain,
    lowerManager,
    lowerMember,
    upperManager,
    upperMember
};

Role roleOf (int channel, int lowerMembers, int upperMembers) noexcept
{
    if (lowerMembers > 0 && channel <= 1 + lowerMembers)
        return channel == 1 ? Role::lowerManager : Role::lowerMember;
    if (upperMembers > 0 && channel >= ExpressionChannels::channelCount - upperMembers)
        return channel == ExpressionChannels::channelCount ? Role::upperManager : Role::upperMember;
    return Role::plain;
}
} // namespace

void ExpressionChannels::pitchWheel (int channel, int position) noexcept
{
    if (isChannel (channel))
        at (channel).wheel = std::clamp (position, 0, 16383);
}

void ExpressionChannels::channelPressure (int channel, int value) noexcept
{
    if (isChannel (channel))
        at (channel).pressure = midiValue (value);
}

void ExpressionChannels::keyPressure (int channel, int key, int value) noexcept
{
    if (isChannel (channel) && key >= 0 && key < 128)
        at (channel).keyPressure[(size_t) key] = midiValue (value);
}

void ExpressionChannels::noteStarts (int channel, int key) noexcept
{
    keyPressure (channel, key, 0);
}

bool ExpressionChannels::controller (int channel, int number, int value) noexcept
{
    if (! isChannel (channel))
        return false;
    auto& c = at (channel);
    switch (number)
    {
        case 101:
            c.parameterHigh = midiValue (value);
            c.nonRegistered = false;
            return false;
        case 100:
            c.parameterLow = midiValue (value);
            c.nonRegistered = false;
            return false;
        case 99:
        case 98:
            c.nonRegistered = true; // data entry now goes to a parameter this instrument does not have
            return false;
        case 6:
        case 38:
            dataEntry (channel, number == 6, value);
            return true;
        case 74:
            c.timbre = midiValue (value);
            return true;
        case 121:
            resetControllers (channel);
            return true;
        default:
            return false;
    }
}

void ExpressionChannels::dataEntry (int channel, bool coarse, int value) noexcept
{
    auto& c = at (channel);
    if (c.nonRegistered || c.parameterHigh != 0)
        return;
    const uint8_t v = midiValue (value);
    if (c.parameterLow == 0) // pitch-bend sensitivity: semitones, then cents
    {
        if (coarse)
        {
            c.rangeSemitones = v;
            setBendRange (channel, (float) v);
        }
        else
        {
            setBendRange (channel, (float) c.rangeSemitones + (float) std::min<uint8_t> (v, 99) / 100.0f);
        }
    }
    else if (c.parameterLow == 6 && coarse && (channel == 1 || channel == channelCount)) // MPE configuration
    {
        setZone (channel, std::min<int> (v, channelCount - 1));
    }
}

void ExpressionChannels::setBendRange (int channel, float semitones) noexcept
{
    const float range = std::min (semitones, largestBendRange);
    if (isMemberChannel (channel))
        (managerOf (channel) == 1 ? lowerMemberRange : upperMemberRange) = range;
    else
        at (channel).ownBendRange = range;
}

// As MPE defines it: a zone set up afresh bends its members 48 semitones and its manager 2; a
// zone that would overlap the other shrinks that one, down to nothing; a channel whose part changes bends as a
// plain channel again.
void ExpressionChannels::setZone (int manager, int members) noexcept
{
    std::array<Role, channelCount> before {};
    for (int ch = 1; ch <= channelCount; ++ch)
        before[(size_t) (ch - 1)] = roleOf (ch, lowerMembers, upperMembers);

    const int room = channelCount - 2; // member channels both zones can have together
    if (manager == 1)
    {
        lowerMembers = members;
        lowerMemberRange = memberBendRange;
        if (lowerMembers + upperMembers > room)
            upperMembers = std::max (0, room - lowerMembers);
    }
    else
    {
        upperMembers = members;
        upperMemberRange = memberBendRange;
        if (lowerMembers + upperMembers > room)
            lowerMembers = std::max (0, room - upperMembers);
    }

    for (int ch = 1; ch <= channelCount; ++ch)
        if (roleOf (ch, lowerMembers, upperMembers) != before[(size_t) (ch - 1)])
            at (ch).ownBendRange = plainBendRange;
    at (manager).ownBendRange = plainBendRange;
}

void ExpressionChannels::resetControllers (int channel) noexcept
{
    auto& c = at (channel);
    c.wheel = 8192;
    c.pressure = 0;
    c.timbre = 64;
    c.keyPressure.fill (0);
    c.parameterHigh = c.parameterLow = notSelected;
    c.nonRegistered = false;
    c.rangeSemitones = 2;
    if (isMemberChannel (channel))
        setBendRange (channel, memberBendRange);
    else
        c.ownBendRange = plainBendRange;
}

int ExpressionChannels::managerOf (int channel) const noexcept
{
    switch (roleOf (channel, lowerMembers, upperMembers))
    {
        case Role::lowerManager:
        case Role::lowerMember:
            return 1;
        case Role::upperManager:
        case Role::upperMember:
            return channelCount;
        case Role::plain:
        default:
            return 0;
    }
}

float ExpressionChannels::bendRange (int channel) const noexcept
{
    if (! isChannel (channel))
        return plainBendRange;
    if (isMemberChannel (channel))
        return managerOf (channel) == 1 ? lowerMemberRange : upperMemberRange;
    return at (channel).ownBendRange;
}

// The wheel's position as semitones, the same arithmetic as the plain two-semitone wheel always used.
float ExpressionChannels::bendOf (int channel) const noexcept
{
    return (float) (at (channel).wheel - 8192) * (1.0f / 8192.0f) * bendRange (channel);
}

float ExpressionChannels::timbreOf (int channel) const noexcept
{
    const int fromMiddle = at (channel).timbre - 64;
    return (float) fromMiddle / (fromMiddle < 0 ? 64.0f : 63.0f);
}

NoteExpression ExpressionChannels::expressionOf (int channel, int key) const noexcept
{
    NoteExpression e;
    if (! isChannel (channel))
        return e;
    const auto& c = at (channel);
    const int manager = managerOf (channel);
    const bool managed = manager > 0 && manager != channel;

    int pressure = std::max<int> (c.pressure, c.keyPressure[(size_t) std::clamp (key, 0, 127)]);
    e.bend = bendOf (channel);
    e.timbre = timbreOf (channel);
    if (managed)
    {
        e.bend += bendOf (manager);
        e.timbre = std::clamp (e.timbre + timbreOf (manager), -1.0f, 1.0f);
        pressure = std::max<int> (pressure, at (manager).pressure);
    }
    e.pressure = (float) pressure / 127.0f;
    return e;
}

bool ExpressionChannels::reaches (int sourceChannel, int noteChannel) const noexcept
{
    if (! isChannel (sourceChannel) || ! isChannel (noteChannel))
        return false;
    return sourceChannel == noteChannel || (isManager (sourceChannel) && managerOf (noteChannel) == sourceChannel);
}

ExpressionChannels::ChannelSpan ExpressionChannels::actsFor (int channel) const noexcept
{
    if (channel == 1 && isManager (channel))
        return { 1, 1 + lowerMembers };
    if (channel == channelCount && isManager (channel))
        return { channelCount - upperMembers, channelCount };
    return { channel, channel };
}
} // namespace borstenspiel
