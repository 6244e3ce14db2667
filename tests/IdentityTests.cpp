/*
 * Compares the constants compiled into the plug-in with fixed values, then checks the Windows icon
 * and the badge picture it is built from. The icon test has an external tool write an .ico file,
 * splits it with imagesOf and compares its largest image with the stored badge. The last test has
 * the snapshot program paint the badge afresh and compares that with the same stored picture. Exit
 * codes and picture bounds are checked before pixels, so a failed run or a missing picture ends
 * the test early.
 */
#include "engine/BorstenspielProcessor.h"
#include "support/Gui.h"
#include "support/Program.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace borstenspiel;

namespace
{
// The first letter goes into the highest byte, so "Vlmr" gives 0x566c6d72. The parameter type
// admits only arrays of five characters, that is four letters and the terminating zero.
constexpr int fourCharacterCode (const char (&text)[5])
{
    return (text[0] << 24) | (text[1] << 16) | (text[2] << 8) | text[3];
}

struct IconImage
{
    // The size is the width from the directory entry; the height is not read.
    int size, bitsPerPixel;
    juce::MemoryBlock data;
};

// The images of a Windows .ico file, as its directory lists them.
std::vector<IconImage> imagesOf (const juce::MemoryBlock& ico)
{
    std::vector<IconImage> images;
    const auto* bytes = static_cast<const uint8_t*> (ico.getData());
    // Both readers take the low byte first and check no bounds, so the size must be tested before
    // they are called.
    auto word = [&] (size_t at) { return (int) (bytes[at] | bytes[at + 1] << 8); };
    auto dword = [&] (size_t at) { return (size_t) ((uint32_t) word (at) | (uint32_t) word (at + 2) << 16); };
    if (ico.getSize() < 6 || word (0) != 0 || word (2) != 1)
        return images;

    // The count comes from the file, so the loop also ends where the next 16-byte entry would pass
    // the end. Four entries need 6 + 4 * 16 = 70 bytes.
    for (size_t i = 0, count = (size_t) word (4); i < count && 6 + 16 * (i + 1) <= ico.getSize(); ++i)
    {
        const size_t entry = 6 + 16 * i;
        const size_t length = dword (entry + 8), offset = dword (entry + 12);
        if (offset + length > ico.getSize())
            break;
        // One byte cannot hold 256, so the format writes that width as 0. The block copies the
        // image bytes and stays valid without the file's data.
        images.push_back (
            { bytes[entry] == 0 ? 256 : bytes[entry], word (entry + 6), juce::MemoryBlock (bytes + offset, length) });
    }
    return images;
}

juce::Image loadPng (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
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
    // One byte each for minor and patch below the major number: 1.0.0 is 1 << 16.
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

// A Windows build puts this icon into both binaries (where the Windows checks read it back); it is made here
// from the same inputs with the framework's own icon tool.
TEST (WindowsResources, TheIconHoldsTheBadgeAt16_32And48PixelsAsBitmapsAnd256AsPng)
{
    const juce::TemporaryFile icon (".ico");
    const auto outcome =
        runProgram (BORSTENSPIEL_RESOURCE_TOOL,
                    { "winicon", icon.getFile().getFullPathName(), BORSTENSPIEL_ICON_BIG, BORSTENSPIEL_ICON_SMALL },
                    Capture::errors);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.text;

    juce::MemoryBlock ico;
    ASSERT_TRUE (icon.getFile().loadFileAsData (ico));
    const auto images = imagesOf (ico);
    ASSERT_EQ (images.size(), 4u);

    const int sizes[] = { 16, 32, 48, 256 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (images[i].size, sizes[i]);
        EXPECT_EQ (images[i].bitsPerPixel, 32);
        const auto* start = static_cast<const uint8_t*> (images[i].data.getData());
        // The length is tested first so that memcmp has four bytes to read. The bitmaps must fail
        // this test just as the 256 pixel image must pass it.
        const bool isPng = images[i].data.getSize() > 8 && std::memcmp (start, "\x89PNG", 4) == 0;
        EXPECT_EQ (isPng, sizes[i] == 256) << sizes[i];
    }

    // The large image is the badge itself.
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto large = juce::ImageFileFormat::loadFrom (images[3].data.getData(), images[3].data.getSize());
    const auto badge = loadPng (juce::File (BORSTENSPIEL_ICON_BIG));
    ASSERT_TRUE (large.isValid());
    ASSERT_EQ (badge.getBounds(), large.getBounds());
    EXPECT_LE (largestPixelDifference (large, badge, badge.getBounds()), 2);
}

TEST (WindowsResources, TheLargeIconImageIsTheBadgeAsPaintedFromItsSvg)
{
    const juce::TemporaryFile painted (".png");
    const auto outcome =
        runProgram (BORSTENSPIEL_SNAPSHOT_PROGRAM, { "--badge", painted.getFile().getFullPathName() }, Capture::errors);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.text;

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto fresh = loadPng (painted.getFile());
    const auto kept = loadPng (juce::File (BORSTENSPIEL_ICON_BIG));
    ASSERT_EQ (fresh.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));
    ASSERT_EQ (kept.getBounds(), fresh.getBounds());
    EXPECT_LE (largestPixelDifference (fresh, kept, kept.getBounds()), 1);
    // Transparent outside the disc, opaque inside.
    EXPECT_EQ (kept.getPixelAt (2, 2).getAlpha(), 0);
    // Pixel (2, 2) lies about 178 pixels from the centre, beyond the radius of 128 that the
    // largest disc in this picture can have.
    EXPECT_EQ (kept.getPixelAt (128, 128).getAlpha(), 255);

    const auto refused = runProgram (BORSTENSPIEL_SNAPSHOT_PROGRAM,
                                     { "--badge", "--real", painted.getFile().getFullPathName() }, Capture::errors);
    EXPECT_EQ (refused.exitCode, 1);
}
