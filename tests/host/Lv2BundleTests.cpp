// The LV2 bundle read as an LV2 host reads it before loading anything: its manifest and descriptions.

#include "support/Deliverables.h"
#include "support/FactorySounds.h"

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

// The factory's sounds as presets, one for each program, in the preset bar's order and by their names in UTF-8:
// what LV2 hosts offer in their preset menus.
TEST (Lv2Bundle, ItsManifestOffersTheFactorySoundsAsPresetsInTheInstrumentsOrder)
{
    const auto manifest = Deliverables::lv2Bundle().getChildFile ("manifest.ttl").loadFileAsString();
    const auto factory = FactorySounds::names();
    ASSERT_EQ (factory.size(), 21);
    int previous = -1;
    for (int i = 0; i < factory.size(); ++i)
    {
        const auto preset = "<" BORSTENSPIEL_LV2_URI ":preset" + juce::String (i + 1) +
                            ">\n"
                            "\ta pset:Preset ;\n"
                            "\tlv2:appliesTo <" BORSTENSPIEL_LV2_URI "> ;\n"
                            "\trdfs:label \"" +
                            factory[i] +
                            "\" ;\n"
                            "\tstate:state [ <" BORSTENSPIEL_LV2_URI ":Program> \"" +
                            juce::String (i) + "\"^^xsd:int ; ] .";
        const auto at = manifest.indexOf (preset);
        EXPECT_GT (at, previous) << preset;
        previous = at;
    }
    // And no other.
    int presets = 0;
    for (auto at = manifest.indexOf ("a pset:Preset"); at >= 0; at = manifest.indexOf (at + 1, "a pset:Preset"))
        ++presets;
    EXPECT_EQ (presets, factory.size());
}
