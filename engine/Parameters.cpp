#include "engine/Parameters.h"

#include "engine/ValueTexts.h"

#include <cmath>

namespace borstenspiel
{
namespace ValueTexts
{
namespace
{
// Products are formed in single precision and rounded half to even, so 0.125 reads 12 %, not 13 %.
int roundHalfEven (float value)
{
    return (int) std::nearbyint (value);
}

// Fixed decimals, but a value that rounds to zero reads "0.0", never "-0.0".
juce::String fixed (float value, int decimals)
{
    if (std::abs (value) * std::pow (10.0f, (float) decimals) < 0.5f)
        value = 0.0f;
    return juce::String (value, decimals);
}
} // namespace

juce::String percent (float value)
{
    return juce::String (roundHalfEven (value * 100.0f)) + " %";
}

// The knob moves in steps of 0.001 and its values carry float error (0.330 is stored as 0.33000004), so the
// bounds sit half a step beyond 0.33: -0.33 and 0.33 read "Sau", -0.331 and 0.331 do not.
juce::String ageWord (float value)
{
    if (value < -0.3305f)
        return "Ferkel";
    if (value > 0.3305f)
        return "Eber";
    return "Sau";
}

// Whole milliseconds below one second; a value a hair under one second that would read "1000 ms" reads "1.00 s".
juce::String releaseTime (float value)
{
    const int milliseconds = roundHalfEven (value * 1000.0f);
    if (milliseconds < 1000)
        return juce::String (milliseconds) + " ms";
    return fixed (value, 2) + " s";
}

juce::String level (float value)
{
    return fixed (value, 1) + " dB";
}
} // namespace ValueTexts

namespace
{
template<float SoundParameters::*field>
void storeValue (SoundParameters& sound, float value)
{
    sound.*field = value;
}

void storeCall (SoundParameters& sound, float value)
{
    sound.call = callFromChoiceValue (value);
}

void storeSource (SoundParameters& sound, float value)
{
    sound.useRecordings = value > 0.5f;
}

void storeStyle (SoundParameters& sound, float value)
{
    sound.style = value > 0.5f ? PlayingStyle::natural : PlayingStyle::tuned;
}

// A choice, shown as a row of buttons in the window's header.
ParameterDescription choice (const char* id, const char* name, std::vector<const char*> items,
                             std::vector<const char*> itemDescriptions, int defaultItem, const char* description,
                             int row, void (*store) (SoundParameters&, float), int since = ParameterSets::shipped)
{
    const auto last = (float) items.size() - 1.0f;
    return { id,
             name,
             std::move (items),
             { 0.0f, last, 1.0f, 1.0f },
             (float) defaultItem,
             nullptr,
             description,
             std::move (itemDescriptions),
             { EditorPlace::Kind::buttonRow, row },
             store,
             since,
             nullptr,
             false };
}

// A continuous parameter, shown as a knob, which a sounding note follows: a host may modulate it for every note or
// for one alone.
template<float SoundParameters::*field>
ParameterDescription continuous (const char* id, const char* name, ValueRange range, float defaultValue,
                                 juce::String (*valueText) (float), const char* description, int knob,
                                 int since = ParameterSets::shipped)
{
    return { id,
             name,
             {},
             range,
             defaultValue,
             valueText,
             description,
             {},
             { EditorPlace::Kind::knob, knob },
             storeValue<field>,
             since,
             field,
             true };
}

// One that acts on the whole instrument, not on a note: a host modulates it for all the notes at once only.
ParameterDescription forTheWholeInstrument (ParameterDescription parameter)
{
    parameter.perNote = false;
    return parameter;
}

// Skew that puts 0.25 s at the centre of the release knob.
const float releaseSkew = std::log (0.5f) / std::log ((0.25f - 0.01f) / (2.0f - 0.01f));
} // namespace

namespace Parameters
{
const ParameterDescription call = choice ("call", "Ruf", { "Nach Alter", "Grunzen", "Oink", "Quieken" },
                                          { "Tief grunzen, mittig oinken, hoch quieken", "Alle Tasten grunzen",
                                            "Alle Tasten machen Oink", "Alle Tasten quieken" },
                                          0, "Welchen Ruf jede Taste macht", 1, storeCall);

const ParameterDescription source =
    choice ("source", "Klang", { "Synthese", "Echte Schweine" },
            { "Synthetische Schweine: exakt gestimmt",
              "Echte Aufnahmen vom Grunzen bis zum Quieken, Stimmung über die Tonschärfe" },
            0, "Woraus die Schweine klingen", 0, storeSource);

const ParameterDescription tune = continuous<&SoundParameters::tune> (
    "tune", "Tonschärfe", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.7f, ValueTexts::percent,
    "Nur echte Schweine: 0 % Originalaufnahme, 100 % voll auf die Note gestimmt", 5);

const ParameterDescription spike =
    continuous<&SoundParameters::spike> ("spike", "Stachel", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.6f, ValueTexts::percent,
                                         "Wie scharf die Taste zusticht: Anschleifen und Attack", 0);

const ParameterDescription age =
    continuous<&SoundParameters::age> ("age", "Alter", { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f, ValueTexts::ageWord,
                                       "Rachengröße: vom Ferkel bis zum Eber", 1);

const ParameterDescription rough =
    continuous<&SoundParameters::rough> ("rough", "Rauheit", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.35f, ValueTexts::percent,
                                         "Heiserkeit, Atemgeräusch und Sättigung", 2);

const ParameterDescription snout = continuous<&SoundParameters::snout> (
    "snout", "Schnauze", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.5f, ValueTexts::percent, "Nasenanteil", 3);

const ParameterDescription breath =
    continuous<&SoundParameters::breath> ("breath", "Atem", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f, ValueTexts::percent,
                                          "0 % hält den Ton, höher: Rufe in Stößen mit Luftholen", 4);

const ParameterDescription release =
    continuous<&SoundParameters::release> ("release", "Ausklang", { 0.01f, 2.0f, 0.001f, releaseSkew }, 0.18f,
                                           ValueTexts::releaseTime, "Länge des Ausklangs beim Loslassen", 6);

const ParameterDescription stall = forTheWholeInstrument (continuous<&SoundParameters::stall> (
    "stall", "Stall", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.18f, ValueTexts::percent, "Raumanteil", 7));

const ParameterDescription gain = continuous<&SoundParameters::gain> (
    "gain", "Lautstärke", { -24.0f, 6.0f, 0.1f, 1.0f }, 0.0f, ValueTexts::level, "Ausgangspegel", 8);

// Added after the first release: their defaults play as the instrument played before them.
const ParameterDescription style =
    choice ("style", "Spielweise", { "Gestimmt", "Natürlich" },
            { "Jeder Ruf genau auf der Note und so lang wie die Taste", "Echte, ganze Rufe, jeder anders" }, 0,
            "Wie genau die Schweine den Tasten folgen", 2, storeStyle, ParameterSets::playingStyle);

const ParameterDescription vary = continuous<&SoundParameters::vary> (
    "vary", "Streuung", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f, ValueTexts::percent,
    "Wie sehr sich jeder Ruf vom letzten unterscheidet: 0 % jeder gleich, 100 % keiner wie der andere", 9,
    ParameterSets::playingStyle);

const std::array<const ParameterDescription*, 13> all {
    &call, &source, &tune, &spike, &age, &rough, &snout, &breath, &release, &stall, &gain, &style, &vary,
};

const ParameterDescription* withId (std::string_view id)
{
    for (const auto* parameter : all)
        if (id == parameter->id)
            return parameter;
    return nullptr;
}

SoundParameters defaults()
{
    SoundParameters sound;
    for (const auto* parameter : all)
        parameter->store (sound, parameter->defaultValue);
    return sound;
}
} // namespace Parameters
} // namespace borstenspiel
