#include "editor/BorstenspielEditor.h"

#include "engine/BorstenspielProcessor.h"
#include "engine/PresetLibrary.h"
#include "engine/TuningFiles.h"

#include "editor/Palette.h"
#include "editor/RecordingCredits.h"
#include "editor/UiFont.h"

#include <BinaryData.h>

#include <variant>

namespace borstenspiel
{
namespace
{
// The white keys from C1 to C7 exactly fill the keyboard's width.
constexpr int lowestKey = 24;
constexpr int highestKey = 96;
constexpr float keyboardWidth = 948.0f;
constexpr float whiteKeyWidth = keyboardWidth / 43.0f;

// Where the button rows lie: their headings, then the buttons sharing the row's width. Three rows and the credits
// line below them share the header above the pen.
constexpr int rowTop[] = { 8, 36, 64 };
constexpr int rowHeight = 24;
constexpr int rowButtonsLeft = 578;
constexpr int rowButtonsWidth = 384;
constexpr int creditsTop = 90;

// The knobs share the pen's width, each with its name above it.
constexpr int knobPitch = 94;
constexpr int knobsLeft = 20;
constexpr int knobWidth = 85;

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
    background.addColour (0.55, Palette::deepBlue);
    g.setGradientFill (background);
    g.fillAll();

    juce::ColourGradient strip (Palette::sun, 0.0f, 0.0f, Palette::sky, width, 0.0f, false);
    strip.addColour (0.5, Palette::ember);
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

    g.setColour (Palette::hairline);
    g.fillRect (122.0f, 68.0f, juce::jmax (titleX - 130.0f, 6.0f), 1.0f);
    g.fillRect (titleX + titleWidth + 8.0f, 68.0f, juce::jmax (322.0f - titleX - titleWidth, 6.0f), 1.0f);

    g.setColour (Palette::ice);
    g.setFont (titleFont);
    g.drawSingleLineText (title, juce::roundToInt (titleX), 73);

    g.setColour (Palette::slate);
    g.setFont (uiFont (12.0f, juce::Font::italic));
    g.drawText (utf8 ("Harmonye de pourceaux – The Rarevado"), juce::Rectangle<int> (122, 78, 340, 18),
                juce::Justification::centredLeft, true);
}

BorstenspielEditor::BorstenspielEditor (BorstenspielProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow)
    , processorRef (processorToShow)
    , presetBar (processorToShow, UserPresets::defaultFolder())
    , pigStall (processorToShow.keyboardState, processorToShow.parameters.getRawParameterValue (Parameters::call.id))
    , keyboard (processorToShow.keyboardState)
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (content);
    content.addAndMakeVisible (presetBar);
    presetBar.onProblem = [this] (const juce::String& message) { tuningIndicator.showNotice (message); };
    content.addAndMakeVisible (pigStall);
    content.addAndMakeVisible (tuningIndicator);
    tuningIndicator.onReturnToStandard = [this] { processorRef.setTuning (Tuning {}); };
    // Keyboard focus and screen readers go through the controls in reading order.
    content.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    const auto address = websiteAddress();
    websiteLink.setURL (juce::URL (address));
    websiteLink.setTooltip (withoutScheme (address));
    websiteLink.setTitle ("Velmor Soft Website");
    websiteLink.setDescription (withoutScheme (address));
    content.addAndMakeVisible (websiteLink);

    creditsLabel.setText (recordingCredits(), juce::dontSendNotification);
    creditsLabel.setColour (juce::Label::textColourId, Palette::slate);
    creditsLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (creditsLabel);

    // The knobs first: a button row's value can dim one of them.
    for (const auto* parameter : Parameters::all)
        if (parameter->place.kind == EditorPlace::Kind::knob)
            addKnob (*parameter);
    std::sort (knobs.begin(), knobs.end(),
               [] (const auto& a, const auto& b) { return a->parameter.place.position < b->parameter.place.position; });

    for (const auto* parameter : Parameters::all)
        if (parameter->place.kind == EditorPlace::Kind::buttonRow)
            addButtonRow (*parameter);

    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setOctaveForMiddleC (4);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setKeyPressBaseOctave (5);
    keyboard.setTitle ("Tastatur");
    // What a player's hands can do beyond the keys, said on hovering and to screen readers alike.
    keyboard.setDescription (juce::String::fromUTF8 (
        "Spielt die Schweine von C1 bis C7; auch mit der Computertastatur. Druck auf eine gehaltene Taste "
        "(Aftertouch, MPE) macht ihren Ruf lauter und rauer, Regler 74 (Klangfarbe) rückt ihn von der Kehle "
        "zur Schnauze"));
    keyboard.setTooltip (keyboard.getDescription());
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, Palette::whiteKey);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, Palette::blackKey);
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, Palette::steel.withAlpha (0.55f));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, Palette::sky.withAlpha (0.35f));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, Palette::ember);
    keyboard.setColour (juce::MidiKeyboardComponent::textLabelColourId, Palette::navy);
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, Palette::black.withAlpha (0.35f));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, Palette::deepBlue);
    content.addAndMakeVisible (keyboard);

    // Reading order: the link, the preset, the rows from top to bottom, the tuning's return button at the top of the
    // pen, the knobs from left to right, the keyboard.
    int focusOrder = 0;
    websiteLink.setExplicitFocusOrder (++focusOrder);
    presetBar.setExplicitFocusOrder (++focusOrder);
    for (auto& row : rows)
        for (auto& button : row.buttons)
            button->setExplicitFocusOrder (++focusOrder);
    tuningIndicator.setExplicitFocusOrder (++focusOrder);
    for (auto& knob : knobs)
        knob->slider.setExplicitFocusOrder (++focusOrder);
    keyboard.setExplicitFocusOrder (++focusOrder);

    content.sendLookAndFeelChange();

    processorRef.tuningChanges.addChangeListener (this);
    tuningChanged();

    setResizable (true, true);
    setResizeLimits (735, 510, 1960, 1360);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);
}

BorstenspielEditor::~BorstenspielEditor()
{
    processorRef.tuningChanges.removeChangeListener (this);
    // Detach the look and feel from the whole tree while it still exists.
    setLookAndFeel (nullptr);
}

void BorstenspielEditor::addButtonRow (const ParameterDescription& parameter)
{
    auto& row = rows[(size_t) parameter.place.position];
    row.parameter = &parameter;

    row.heading.setText (parameter.displayName().toUpperCase(), juce::dontSendNotification);
    row.heading.setJustificationType (juce::Justification::centredRight);
    row.heading.setDescription (parameter.displayDescription());
    content.addAndMakeVisible (row.heading);

    row.hostParameter = processorRef.parameters.getParameter (parameter.id);
    row.attachment = std::make_unique<juce::ParameterAttachment> (
        *row.hostParameter, [this, &row] (float value) { rowValueChanged (row, value); }, nullptr);

    const auto count = parameter.choices.size();
    for (size_t i = 0; i < count; ++i)
    {
        auto& button = *row.buttons.emplace_back (std::make_unique<juce::TextButton>());
        button.setButtonText (juce::String::fromUTF8 (parameter.choices[i]));
        button.setTooltip (juce::String::fromUTF8 (parameter.choiceDescriptions[i]));
        button.setDescription (parameter.displayName() + ": " + button.getTooltip());
        // A click never flips a button itself: it sets the parameter, and the value lights the button. To a
        // screen reader the row is a set of radio buttons, the chosen one checked.
        button.setClickingTogglesState (false);
        button.setToggleable (true);
        button.setRadioGroupId (parameter.place.position + 1);
        button.setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) |
                                  (i + 1 < count ? juce::Button::ConnectedOnRight : 0));
        button.onClick = [this, &row, i]
        {
            row.attachment->setValueAsCompleteGesture ((float) i);
            // Lit again from the parameter, whatever a screen reader's toggle did to the button itself.
            rowValueChanged (row, row.hostParameter->convertFrom0to1 (row.hostParameter->getValue()));
        };
        content.addAndMakeVisible (button);
    }

    // Lights the button of the current value.
    row.attachment->sendInitialUpdate();
}

void BorstenspielEditor::addKnob (const ParameterDescription& parameter)
{
    auto& knob = *knobs.emplace_back (std::make_unique<Knob> (parameter));
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 92, 18);
    slider.setTooltip (parameter.displayDescription());
    slider.setTitle (parameter.displayName());
    slider.setDescription (parameter.displayDescription());
    // The arrow keys turn it; Tab goes on to the next control, not into its value box.
    slider.setWantsKeyboardFocus (true);
    slider.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    content.addAndMakeVisible (slider);

    // The knob itself carries the name for a screen reader; the label above it is only seen.
    knob.label.setText (parameter.displayName(), juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setAccessible (false);
    content.addAndMakeVisible (knob.label);

    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters,
                                                                                              parameter.id, slider);
}

void BorstenspielEditor::rowValueChanged (ButtonRow& row, float value)
{
    const auto index = juce::roundToInt (value);

    for (size_t i = 0; i < row.buttons.size(); ++i)
        row.buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);

    if (row.parameter == &Parameters::source)
        recordedSource = index == 1;
    else if (row.parameter == &Parameters::style)
        naturalStyle = index == 1;
    else
        return;
    recordingsChanged();
}

void BorstenspielEditor::recordingsChanged()
{
    // The natural style plays its takes whichever the source.
    const bool recorded = recordedSource || naturalStyle;
    creditsLabel.setText (naturalStyle ? takeCredits() : recordingCredits(), juce::dontSendNotification);
    creditsLabel.setVisible (recorded);

    // The tuning blend only acts on the recordings.
    if (auto* tune = knobOf (Parameters::tune))
    {
        tune->slider.setEnabled (recorded);
        tune->slider.setAlpha (recorded ? 1.0f : 0.4f);
        tune->label.setAlpha (recorded ? 1.0f : 0.4f);
    }
}

BorstenspielEditor::Knob* BorstenspielEditor::knobOf (const ParameterDescription& parameter)
{
    for (auto& knob : knobs)
        if (&knob->parameter == &parameter)
            return knob.get();
    return nullptr;
}

void BorstenspielEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    tuningChanged();
}

// Set from the window or from a state the host loaded: the pen and the line show the tuning the keys play.
void BorstenspielEditor::tuningChanged()
{
    const auto tuning = processorRef.tuning();
    tuningIndicator.showTuning (tuning);
    pigStall.setKeyPitches (tuning.pitches);
}

namespace
{
bool isPresetFile (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (PresetFormat::fileExtension);
}
} // namespace

bool BorstenspielEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    if (isPresetFile (files))
        return true;
    for (const auto& file : files)
        if (! TuningFiles::isTuningFile (juce::File (file)))
            return false;
    return true;
}

void BorstenspielEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    // The hint speaks of tunings: a preset file's name shows in the header once it is loaded.
    if (! isPresetFile (files))
        tuningIndicator.showDragHint (true);
}

void BorstenspielEditor::fileDragExit (const juce::StringArray&)
{
    tuningIndicator.showDragHint (false);
}

// The files are small and read here, on the message thread; the processor hands the pitches to the audio thread.
// Files that do not make a tuning change nothing.
void BorstenspielEditor::filesDropped (const juce::StringArray& files, int, int)
{
    tuningIndicator.showDragHint (false);
    if (isPresetFile (files))
    {
        if (const auto problem = presetBar.loadFile (juce::File (files[0])))
            tuningIndicator.showProblem (juce::String::fromUTF8 (problem->c_str()));
        return;
    }
    const auto loaded = TuningFiles::withDroppedFiles (processorRef.tuning(), files);
    if (const auto* tuning = std::get_if<Tuning> (&loaded))
        processorRef.setTuning (*tuning);
    else
        tuningIndicator.showProblem (juce::String::fromUTF8 (std::get<TuningError> (loaded).message.c_str()));
}

void BorstenspielEditor::paint (juce::Graphics&) {}

void BorstenspielEditor::resized()
{
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    websiteLink.setBounds (18, 8, 330, 92);
    // Between the title and the rows, as high as the first two rows together.
    presetBar.setBounds (364, rowTop[0], 140, rowTop[1] + rowHeight - rowTop[0]);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto& row = rows[r];
        row.heading.setBounds (512, rowTop[r], 60, rowHeight);
        const auto width = rowButtonsWidth / juce::jmax ((int) row.buttons.size(), 1);
        for (size_t i = 0; i < row.buttons.size(); ++i)
            row.buttons[i]->setBounds (rowButtonsLeft + width * (int) i, rowTop[r], width, rowHeight);
    }
    creditsLabel.setBounds (362, creditsTop, 600, 18);
    pigStall.setBounds (16, 110, 948, 226);
    // Along the top of the pen, right-aligned: above the bubbles even of the largest pigs.
    tuningIndicator.setBounds (416, 117, 538, 2 * TuningIndicator::lineHeight + 2);
    for (size_t j = 0; j < knobs.size(); ++j)
    {
        const auto left = knobsLeft + knobPitch * (int) j;
        knobs[j]->label.setBounds (left, 344, knobPitch, 18);
        knobs[j]->slider.setBounds (left + (knobPitch - knobWidth) / 2, 362, knobWidth, 106);
    }
    keyboard.setBounds (16, 480, 948, 186);

    if (! juce::approximatelyEqual (keyboard.getKeyWidth(), whiteKeyWidth))
        keyboard.setKeyWidth (whiteKeyWidth);
}
// The processor makes its window here, beside it, so that the engine knows nothing of the window.
juce::AudioProcessorEditor* BorstenspielProcessor::createEditor()
{
    return new BorstenspielEditor (*this);
}
} // namespace borstenspiel
