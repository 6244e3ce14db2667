#pragma once

#include <vector>

// The instrument's parameters as hosts show them, in the instrument's order: each one's name and its texts at
// the lowest, default and highest value.
namespace ShownParameters
{
struct Parameter
{
    const char* name;
    const char* lowest;
    const char* byDefault;
    const char* highest;
};

// The instrument's own texts, as the VST3 and CLAP plug-ins show them.
inline const std::vector<Parameter> instrumentTexts {
    { "Ruf", "Nach Alter", "Nach Alter", "Quieken" },
    { "Klang", "Synthese", "Synthese", "Echte Schweine" },
    { "Tonschärfe", "0 %", "70 %", "100 %" },
    { "Stachel", "0 %", "60 %", "100 %" },
    { "Alter", "Ferkel", "Sau", "Eber" },
    { "Rauheit", "0 %", "35 %", "100 %" },
    { "Schnauze", "0 %", "50 %", "100 %" },
    { "Atem", "0 %", "0 %", "100 %" },
    { "Ausklang", "10 ms", "180 ms", "2.00 s" },
    { "Stall", "0 %", "18 %", "100 %" },
    { "Lautstärke", "-24.0 dB", "0.0 dB", "6.0 dB" },
    { "Spielweise", "Gestimmt", "Gestimmt", "Natürlich" },
    { "Streuung", "0 %", "0 %", "100 %" },
};

// The values in their own units, as the LV2 describes them (naming only the choices) and CLAP hosts get them
// (where a choice counts its items from 0).
inline const std::vector<Parameter> ownUnits {
    { "Ruf", "Nach Alter", "Nach Alter", "Quieken" },
    { "Klang", "Synthese", "Synthese", "Echte Schweine" },
    { "Tonschärfe", "0", "0.7", "1" },
    { "Stachel", "0", "0.6", "1" },
    { "Alter", "-1", "0", "1" },
    { "Rauheit", "0", "0.35", "1" },
    { "Schnauze", "0", "0.5", "1" },
    { "Atem", "0", "0", "1" },
    { "Ausklang", "0.01", "0.18", "2" },
    { "Stall", "0", "0.18", "1" },
    { "Lautstärke", "-24", "0", "6" },
    { "Spielweise", "Gestimmt", "Gestimmt", "Natürlich" },
    { "Streuung", "0", "0", "1" },
};
} // namespace ShownParameters
