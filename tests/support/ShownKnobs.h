#pragma once

// The window's ten knobs from left to right as a user meets them: the parameter each one turns, its name and
// its tooltip (UTF-8).
struct ShownKnob
{
    const char* id;
    const char* name;
    const char* description;
};

inline constexpr ShownKnob shownKnobs[] = {
    { "spike", "Stachel", "Wie scharf die Taste zusticht: Anschleifen und Attack" },
    { "age", "Alter", "Rachengröße: vom Ferkel bis zum Eber" },
    { "rough", "Rauheit", "Heiserkeit, Atemgeräusch und Sättigung" },
    { "snout", "Schnauze", "Nasenanteil" },
    { "breath", "Atem", "0 % hält den Ton, höher: Rufe in Stößen mit Luftholen" },
    { "tune", "Tonschärfe", "Nur echte Schweine: 0 % Originalaufnahme, 100 % voll auf die Note gestimmt" },
    { "release", "Ausklang", "Länge des Ausklangs beim Loslassen" },
    { "stall", "Stall", "Raumanteil" },
    { "gain", "Lautstärke", "Ausgangspegel" },
    { "vary", "Streuung",
      "Wie sehr sich jeder Ruf vom letzten unterscheidet: 0 % jeder gleich, 100 % keiner wie der "
      "andere" },
};
