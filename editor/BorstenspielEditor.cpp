#include "editor/BorstenspielEditor.h"

#include "engine/BorstenspielProcessor.h"
#include "engine/ParameterIds.h"

#include "editor/Palette.h"
#include "editor/RecordingCredits.h"
#include "editor/UiFont.h"

#include <BinaryData.h>

namespace
{
struct KnobText
{
    const char* parameterId;
    const char* name;
    const char* description;
};

// Left to right on screen.
const KnobText knobTexts[] = {
    { ParameterIds::spike, "Stachel", "Wie scharf die Taste zusticht: Anschleifen und Attack" },
    { ParameterIds::age, "Alter",
      "Rachengr\xc3\xb6\xc3\x9f"
      "e: vom Ferkel bis zum Eber" },
    { ParameterIds::rough, "Rauheit", "Heiserkeit, Atemger\xc3\xa4usch und S\xc3\xa4ttigung" },
    { ParameterIds::snout, "Schnauze", "Nasenanteil" },
    { ParameterIds::breath, "Atem",
      "0 % h\xc3\xa4lt den Ton, h\xc3\xb6her: Rufe in St\xc3\xb6\xc3\x9f"
      "en mit Luftholen" },
    { ParameterIds::tune, "Tonsch\xc3\xa4rfe",
      "Nur echte Schweine: 0 % Originalaufnahme, 100 % voll auf die Note gestimmt" },
    { ParameterIds::release, "Ausklang", "L\xc3\xa4nge des Ausklangs beim Loslassen" },
    { ParameterIds::stall, "Stall", "Raumanteil" },
    { ParameterIds::gain, "Lautst\xc3\xa4rke", "Ausgangspegel" },
};

constexpr int tuneKnob = 5;

const char* const callTooltips[] = {
    "Tief grunzen, mittig oinken, hoch quieken",
    "Alle Tasten grunzen",
    "Alle Tasten machen Oink",
    "Alle Tasten quieken",
};
const int callEdges[] = {
    juce::Button::ConnectedOnRight,
    juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
    juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
    juce::Button::ConnectedOnLeft,
};

const char* const sourceTooltips[] = {
    "Synthetische Schweine: exakt gestimmt",
    "Echte Aufnahmen vom Grunzen bis zum Quieken, Stimmung \xc3\xbc"
    "ber die Tonsch\xc3\xa4rfe",
};
const int sourceEdges[] = { juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft };

// The white keys from C1 to C7 exactly fill the keyboard's width.
constexpr int lowestKey = 24;
constexpr int highestKey = 96;
constexpr float keyboardWidth = 948.0f;
constexpr float whiteKeyWidth = keyboardWidth / 43.0f;

juce::String websiteAddress()
{
    return BORSTENSPIEL_WEBSITE;
}

juce::String withoutScheme (const juce::String& address)
{
    return address.contains ("://") ? address.fromFirstOccurrenceOf ("://", false, false) : address;
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

std::unique_ptr<juce::Drawable> parseBadge()
{
    int size = 0;
    const auto* bytes = BinaryData::getNamedResource ("velmorbadge_svg", size);
    const auto text = bytes != nullptr ? juce::String::fromUTF8 (bytes, size) : juce::String();

    if (auto svg = juce::parseXML (text))
        return juce::Drawable::createFromSVG (*svg);

    return nullptr;
}
} // namespace

BorstenspielEditor::Content::Content()
    : badge (parseBadge())
{
}

BorstenspielEditor::Content::~Content() = default;

void BorstenspielEditor::Content::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    juce::ColourGradient background (Palette::navy, width * 0.5f, 0.0f, Palette::night, width * 0.5f, height * 0.8f,
                                     true);
    background.addColour (0.55, juce::Colour (0xff0a2147));
    g.setGradientFill (background);
    g.fillAll();

    juce::ColourGradient strip (Palette::sun, 0.0f, 0.0f, Palette::sky, width, 0.0f, false);
    strip.addColour (0.5, juce::Colour (0xffff7a2a));
    g.setGradientFill (strip);
    g.fillRect (0.0f, 0.0f, width, 3.0f);

    if (badge != nullptr)
        badge->drawWithin (g, { 18.0f, 12.0f, 88.0f, 88.0f }, juce::RectanglePlacement::centred, 1.0f);

    const auto logoFont = juce::Font (uiTypefaceName(), "Bold", 38.0f).withExtraKerningFactor (-0.01f);
    juce::AttributedString logo;
    logo.append ("Velmor ", logoFont, Palette::white);
    logo.append ("Soft", logoFont, Palette::sky);
    logo.draw (g, { 122.0f, 12.0f, 260.0f, 48.0f });

    // The title sits centred between x 122 and 330, with a hairline on either side.
    const juce::String title ("BORSTENSPIEL");
    const auto titleFont = uiFont (13.5f, juce::Font::bold).withExtraKerningFactor (0.3f);
    juce::GlyphArrangement titleGlyphs;
    titleGlyphs.addLineOfText (titleFont, title, 0.0f, 0.0f);
    const auto titleWidth = titleGlyphs.getBoundingBox (0, -1, true).getWidth();
    const auto titleX = 122.0f + (208.0f - titleWidth) / 2.0f;

    g.setColour (juce::Colour (0xff2f7fc4));
    g.fillRect (122.0f, 68.0f, juce::jmax (titleX - 130.0f, 6.0f), 1.0f);
    g.fillRect (titleX + titleWidth + 8.0f, 68.0f, juce::jmax (322.0f - titleX - titleWidth, 6.0f), 1.0f);

    g.setColour (juce::Colour (0xff8fd0ff));
    g.setFont (titleFont);
    g.drawSingleLineText (title, juce::roundToInt (titleX), 73);

    g.setColour (juce::Colour (0xffa9bbd6));
    g.setFont (uiFont (12.0f, juce::Font::italic));
    g.drawText (utf8 ("Harmonye de pourceaux \xe2\x80\x93 The Rarevado"), juce::Rectangle<int> (122, 78, 340, 18),
                juce::Justification::centredLeft, true);
}

BorstenspielEditor::BorstenspielEditor (BorstenspielProcessor& processor)
    : juce::AudioProcessorEditor (processor)
    , processorRef (processor)
    , pigStall (processor.keyboardState, processor.parameters.getRawParameterValue (ParameterIds::call))
    , keyboard (processor.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (content);
    content.addAndMakeVisible (pigStall);

    const auto address = websiteAddress();
    websiteLink.setURL (juce::URL (address));
    websiteLink.setTooltip (withoutScheme (address));
    websiteLink.setTitle ("Velmor Soft Website");
    content.addAndMakeVisible (websiteLink);

    callHeading.setText ("RUF", juce::dontSendNotification);
    callHeading.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (callHeading);

    addChoiceRow (callButtons, callAttachment, ParameterIds::call, callTooltips, callEdges,
                  [this] (float value) { callValueChanged (value); });

    for (size_t j = 0; j < knobs.size(); ++j)
        addKnob (knobs[j], knobTexts[j].parameterId, utf8 (knobTexts[j].name), utf8 (knobTexts[j].description));

    sourceHeading.setText ("KLANG", juce::dontSendNotification);
    sourceHeading.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (sourceHeading);

    creditsLabel.setText (recordingCredits(), juce::dontSendNotification);
    creditsLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa9bbd6));
    creditsLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (creditsLabel);

    addChoiceRow (sourceButtons, sourceAttachment, ParameterIds::source, sourceTooltips, sourceEdges,
                  [this] (float value) { sourceValueChanged (value); });

    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setOctaveForMiddleC (4);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setKeyPressBaseOctave (5);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xfff4f8ff));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff030a18));
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, Palette::steel.withAlpha (0.55f));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, Palette::sky.withAlpha (0.35f));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0xffff7a2a));
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, Palette::navy);
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, Palette::black.withAlpha (0.35f));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, juce::Colour (0xff0a2147));
    content.addAndMakeVisible (keyboard);

    content.sendLookAndFeelChange();

    setResizable (true, true);
    setResizeLimits (735, 510, 1960, 1360);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);
}

BorstenspielEditor::~BorstenspielEditor()
{
    // Detach the look and feel from the whole tree while it still exists.
    setLookAndFeel (nullptr);
}

template<size_t numButtons>
void BorstenspielEditor::addChoiceRow (std::array<juce::TextButton, numButtons>& buttons,
                                       std::unique_ptr<juce::ParameterAttachment>& attachment, const char* parameterId,
                                       const char* const (&tooltips)[numButtons], const int (&edges)[numButtons],
                                       std::function<void (float)> valueChanged)
{
    auto& parameter = *processorRef.parameters.getParameter (parameterId);
    const auto names = parameter.getAllValueStrings();
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, std::move (valueChanged), nullptr);

    for (size_t i = 0; i < numButtons; ++i)
    {
        auto& button = buttons[i];
        button.setButtonText (names[(int) i]); // empty where the choice list is shorter than the row
        button.setTooltip (utf8 (tooltips[i]));
        // A click never flips a button itself: it sets the parameter, and the value callback lights the button.
        button.setClickingTogglesState (false);
        button.setConnectedEdges (edges[i]);
        button.onClick = [&attachment, i] { attachment->setValueAsCompleteGesture ((float) i); };
        content.addAndMakeVisible (button);
    }

    // Lights the button of the current value.
    attachment->sendInitialUpdate();
}

void BorstenspielEditor::addKnob (Knob& knob, const juce::String& parameterId, const juce::String& name,
                                  const juce::String& description)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 18);
    slider.setTooltip (description);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    content.addAndMakeVisible (slider);

    knob.label.setText (name, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (knob.label);

    if (processorRef.parameters.getParameter (parameterId) != nullptr)
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processorRef.parameters, parameterId, slider);
}

void BorstenspielEditor::callValueChanged (float value)
{
    const auto index = juce::roundToInt (value);

    for (size_t i = 0; i < callButtons.size(); ++i)
        callButtons[i].setToggleState ((int) i == index, juce::dontSendNotification);
}

void BorstenspielEditor::sourceValueChanged (float value)
{
    const auto recorded = juce::roundToInt (value) == 1;

    sourceButtons[0].setToggleState (! recorded, juce::dontSendNotification);
    sourceButtons[1].setToggleState (recorded, juce::dontSendNotification);
    creditsLabel.setVisible (recorded);

    // The tuning blend only acts on the recordings.
    auto& tune = knobs[tuneKnob];
    tune.slider.setEnabled (recorded);
    tune.slider.setAlpha (recorded ? 1.0f : 0.4f);
    tune.label.setAlpha (recorded ? 1.0f : 0.4f);
}

void BorstenspielEditor::paint (juce::Graphics&) {}

void BorstenspielEditor::resized()
{
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    websiteLink.setBounds (18, 8, 330, 92);
    sourceHeading.setBounds (512, 10, 60, 28);
    for (int k = 0; k < (int) sourceButtons.size(); ++k)
        sourceButtons[(size_t) k].setBounds (578 + 192 * k, 10, 192, 28);
    callHeading.setBounds (512, 42, 60, 28);
    for (int i = 0; i < (int) callButtons.size(); ++i)
        callButtons[(size_t) i].setBounds (578 + 96 * i, 42, 96, 28);
    creditsLabel.setBounds (362, 78, 600, 20);
    pigStall.setBounds (16, 110, 948, 226);
    for (int j = 0; j < (int) knobs.size(); ++j)
    {
        knobs[(size_t) j].label.setBounds (16 + 105 * j, 344, 105, 18);
        knobs[(size_t) j].slider.setBounds (26 + 105 * j, 362, 85, 106);
    }
    keyboard.setBounds (16, 480, 948, 186);

    if (! juce::approximatelyEqual (keyboard.getKeyWidth(), whiteKeyWidth))
        keyboard.setKeyWidth (whiteKeyWidth);
}
