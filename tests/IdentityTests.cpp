#include "engine/BorstenspielProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr int fourCharacterCode (const char (&text)[5])
{
    return (text[0] << 24) | (text[1] << 16) | (text[2] << 8) | text[3];
}
} // namespace

// What both wrappers publish. Hosts find saved projects by these, so they never change.
TEST (Identity, ThePluginIsBorstenspielByVelmorSoft)
{
    EXPECT_STREQ (JucePlugin_Name, "Borstenspiel");
    EXPECT_STREQ (JucePlugin_Manufacturer, "Velmor Soft");
    EXPECT_STREQ (JucePlugin_ManufacturerEmail, "");
    EXPECT_GT (std::strlen (JucePlugin_ManufacturerWebsite), 0u);
    EXPECT_EQ (JucePlugin_ManufacturerCode, fourCharacterCode ("Vlmr"));
    EXPECT_EQ (JucePlugin_PluginCode, fourCharacterCode ("Brsp"));
    EXPECT_STREQ (JucePlugin_VersionString, "1.0.0");
    EXPECT_EQ (JucePlugin_VersionCode, 0x10000);
}

TEST (Identity, ItIsASynthWithMidiInAndNoMidiOut)
{
    EXPECT_EQ (JucePlugin_IsSynth, 1);
    EXPECT_EQ (JucePlugin_WantsMidiInput, 1);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);
    EXPECT_EQ (JucePlugin_IsMidiEffect, 0);
    EXPECT_STREQ (JucePlugin_Vst3Category, "Instrument|Synth");
    EXPECT_EQ (JucePlugin_Build_VST3, 1);
    EXPECT_EQ (JucePlugin_Build_Standalone, 1);

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<BorstenspielProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getName(), JucePlugin_Name);
}
