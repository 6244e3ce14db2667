#include "engine/BorstenspielProcessor.h"
#include "engine/ValueTexts.h"
#include "support/ProcessorInspector.h"
#include "support/Render.h"

#include <gtest/gtest.h>

using namespace borstenspiel;

namespace
{
juce::RangedAudioParameter& parameter (BorstenspielProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *param;
}

// The text a host shows for a value in the parameter's own units.
juce::String textFor (BorstenspielProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    return param.getText (param.convertTo0to1 (value), 100);
}

struct ExpectedParameter
{
    const char* id;
    const char* name; // UTF-8
    float start, end, interval;
    const char* defaultText;
    int versionHint; // 1: shipped with the first release; 2: added after it
};

const ExpectedParameter expectedParameters[] = {
    { "call", "Ruf", 0, 3, 1, "Nach Alter", 1 },
    { "source", "Klang", 0, 1, 1, "Synthese", 1 },
    { "tune", "Tonschärfe", 0, 1, 0.001f, "70 %", 1 },
    { "spike", "Stachel", 0, 1, 0.001f, "60 %", 1 },
    { "age", "Alter", -1, 1, 0.001f, "Sau", 1 },
    { "rough", "Rauheit", 0, 1, 0.001f, "35 %", 1 },
    { "snout", "Schnauze", 0, 1, 0.001f, "50 %", 1 },
    { "breath", "Atem", 0, 1, 0.001f, "0 %", 1 },
    { "release", "Ausklang", 0.01f, 2, 0.001f, "180 ms", 1 },
    { "stall", "Stall", 0, 1, 0.001f, "18 %", 1 },
    { "gain", "Lautstärke", -24, 6, 0.1f, "0.0 dB", 1 },
    { "style", "Spielweise", 0, 1, 1, "Gestimmt", 2 },
    { "vary", "Streuung", 0, 1, 0.001f, "0 %", 2 },
};
} // namespace

TEST (Parameters, HostsSeeThirteenInOrderWithNamesRangesAndDefaultTexts)
{
    BorstenspielProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (param->getParameterID(), expected.id);
        EXPECT_EQ (param->getVersionHint(), expected.versionHint);
        // Only a parameter added later may be missing from an older file.
        EXPECT_EQ (Parameters::all[(size_t) i]->mayBeMissing(), expected.versionHint > 1);
        EXPECT_EQ (param->getName (100), juce::String (juce::CharPointer_UTF8 (expected.name)));
        EXPECT_EQ (param->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_FALSE (param->isOrientationInverted());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
    }
}

TEST (Parameters, ChoicesListTheirItems)
{
    BorstenspielProcessor p;
    auto* call = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("call"));
    auto* source = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("source"));
    auto* style = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("style"));
    ASSERT_NE (call, nullptr);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (style, nullptr);
    EXPECT_EQ (call->choices, juce::StringArray ({ "Nach Alter", "Grunzen", "Oink", "Quieken" }));
    EXPECT_EQ (source->choices, juce::StringArray ({ "Synthese", "Echte Schweine" }));
    EXPECT_EQ (style->choices, juce::StringArray (juce::String ("Gestimmt"), juce::String::fromUTF8 ("Natürlich")));
    EXPECT_EQ (textFor (p, "call", 3), "Quieken");
    EXPECT_EQ (textFor (p, "source", 1), "Echte Schweine");
    EXPECT_EQ (textFor (p, "style", 1), juce::String::fromUTF8 ("Natürlich"));
}

// What a host sets reaches the record the sound reads, with the next block; at their defaults the two added later
// play as the instrument played before them.
TEST (Parameters, ThePlayingStyleAndTheVarianceReachTheRecordTheSoundReads)
{
    EXPECT_EQ (Parameters::defaults().style, PlayingStyle::tuned);
    EXPECT_EQ (Parameters::defaults().vary, 0.0f);

    BorstenspielProcessor p;
    ProcessorInspector inspector { p };
    Renderer render (p, 48000.0, 64);
    EXPECT_EQ (inspector.settings().style, PlayingStyle::tuned);
    EXPECT_EQ (inspector.settings().vary, 0.0f);

    const struct
    {
        float style, vary;
        PlayingStyle expectedStyle;
    } cases[] = {
        { 1.0f, 0.42f, PlayingStyle::natural },
        { 0.0f, 1.0f, PlayingStyle::tuned },
        { 1.0f, 0.0f, PlayingStyle::natural },
    };
    for (const auto& c : cases)
    {
        setParameter (p, "style", c.style);
        setParameter (p, "vary", c.vary);
        render.block (64);
        EXPECT_EQ (inspector.settings().style, c.expectedStyle) << c.style;
        EXPECT_FLOAT_EQ (inspector.settings().vary, c.vary);
    }
}

TEST (Parameters, ValueTextsAtTheirBounds)
{
    BorstenspielProcessor p;
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { "age", -1.0f, "Ferkel" },     { "age", -0.331f, "Ferkel" },   { "age", -0.33f, "Sau" },
        { "age", 0.33f, "Sau" },        { "age", 0.331f, "Eber" },      { "age", 1.0f, "Eber" },
        { "release", 0.01f, "10 ms" },  { "release", 0.18f, "180 ms" }, { "release", 0.999f, "999 ms" },
        { "release", 1.0f, "1.00 s" },  { "release", 1.5f, "1.50 s" },  { "release", 2.0f, "2.00 s" },
        { "gain", -24.0f, "-24.0 dB" }, { "gain", 0.0f, "0.0 dB" },     { "gain", 6.0f, "6.0 dB" },
        { "gain", -0.04f, "0.0 dB" },   { "gain", -3.5f, "-3.5 dB" },   { "tune", 0.0f, "0 %" },
        { "tune", 1.0f, "100 %" },      { "stall", 0.125f, "12 %" },    { "stall", 0.375f, "38 %" },
        { "snout", 0.457f, "46 %" },    { "vary", 0.0f, "0 %" },        { "vary", 0.375f, "38 %" },
        { "vary", 1.0f, "100 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value, 4));
        EXPECT_EQ (textFor (p, c.id, c.value), c.text);
    }
}

TEST (Parameters, ValueTextsReadTheValueTheyAreGiven)
{
    EXPECT_EQ (ValueTexts::ageWord (0.33f), "Sau");
    EXPECT_EQ (ValueTexts::ageWord (-0.33f), "Sau");
    EXPECT_EQ (ValueTexts::ageWord (0.33000004f), "Sau");
    EXPECT_EQ (ValueTexts::ageWord (0.331f), "Eber");
    EXPECT_EQ (ValueTexts::ageWord (-0.331f), "Ferkel");
    EXPECT_EQ (ValueTexts::releaseTime (0.99999994f), "1.00 s");
    EXPECT_EQ (ValueTexts::releaseTime (0.9994f), "999 ms");
    EXPECT_EQ (ValueTexts::percent (0.7f), "70 %");
    EXPECT_EQ (ValueTexts::level (-0.0f), "0.0 dB");
}

TEST (Parameters, ReleaseCentreIsAQuarterSecondAndKnobsSnapToTheirSteps)
{
    BorstenspielProcessor p;
    auto& release = parameter (p, "release");
    EXPECT_NEAR (release.convertFrom0to1 (0.5f), 0.25f, 1.0e-6f);
    EXPECT_NEAR (release.getNormalisableRange().skew, 0.32769f, 1.0e-5f);

    auto& gain = parameter (p, "gain");
    EXPECT_NEAR (gain.convertFrom0to1 (gain.convertTo0to1 (-3.04f)), -3.0f, 1.0e-5f);
    auto& tune = parameter (p, "tune");
    EXPECT_NEAR (tune.convertFrom0to1 (0.12345f), 0.123f, 1.0e-6f);
}

TEST (Parameters, TextTypedIntoAHostFieldIsAPlainNumber)
{
    BorstenspielProcessor p;
    auto& gain = parameter (p, "gain");
    EXPECT_NEAR (gain.convertFrom0to1 (gain.getValueForText ("-6")), -6.0f, 1.0e-5f);
}
