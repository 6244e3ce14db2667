// The LV2 bundle read as an LV2 host reads it before loading anything: its manifest and descriptions.

#include "support/Deliverables.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (Lv2Bundle, ItsManifestNamesThePluginByItsAbsoluteUriWithItsBinaryAndDescriptionsBeside)
{
    const auto bundle = Deliverables::lv2Bundle();
    EXPECT_EQ (bundle.getFileName(), "Borstenspiel.lv2");
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.isNotEmpty()) << bundle.getFullPathName();

    // An absolute URI: the plug-in's identity does not depend on the folder it is installed in. A relative one
    // (such as <Borstenspiel>) would be resolved against the bundle's own path.
    EXPECT_TRUE (manifest.contains ("<" BORSTENSPIEL_LV2_URI ">\n\ta lv2:Plugin ;")) << manifest;
    EXPECT_FALSE (manifest.contains ("<Borstenspiel>")) << manifest;

    // Everything the manifest points to is in the bundle.
    for (const auto* file : { "libBorstenspiel.so", "dsp.ttl", "ui.ttl" })
    {
        EXPECT_TRUE (manifest.contains (juce::String ("<") + file + ">")) << file;
        EXPECT_TRUE (bundle.getChildFile (file).existsAsFile()) << file;
    }
}

// Names and the choices' items in UTF-8, as Turtle is written, umlauts and all.
TEST (Lv2Bundle, ItsDescriptionNamesParametersAndItemsInUtf8)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (Deliverables::lv2Bundle().getChildFile ("dsp.ttl").loadFileAsData (bytes));
    const std::string description (static_cast<const char*> (bytes.getData()), bytes.getSize());
    for (const auto* label : { "Tonschärfe", "Lautstärke", "Spielweise", "Gestimmt", "Natürlich", "Echte Schweine" })
        EXPECT_NE (description.find ("rdfs:label \"" + std::string (label) + "\""), std::string::npos) << label;
}
