#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The instrument's state inside what a VST3 host saves through the framework's hosting.
namespace Vst3State
{
// The instrument's own part of a VST3 host's state: the host keeps the component's state as base64 inside its
// XML, and in it the instrument's binary XML comes before the framework's private data.
inline std::vector<uint8_t> ownPart (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock componentState;
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto ownSize =
        8 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (componentState.getData(), 4)) + 1;
    const auto* bytes = static_cast<const uint8_t*> (componentState.getData());
    return { bytes, bytes + std::min (ownSize, componentState.getSize()) };
}

// The same host state with the instrument's own part replaced.
inline juce::MemoryBlock withOwnPart (const juce::MemoryBlock& hostState, const std::vector<uint8_t>& own)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock componentState;
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto ownSize = ownPart (hostState).size();
    juce::MemoryBlock replaced (own.data(), own.size());
    replaced.append (juce::addBytesToPointer (componentState.getData(), ownSize), componentState.getSize() - ownSize);
    component->deleteAllTextElements();
    component->addTextElement (replaced.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}
} // namespace Vst3State
