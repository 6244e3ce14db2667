#pragma once

#include "engine/Parameters.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace borstenspiel
{
// The pages of a host's eight hardware knobs (CLAP's remote controls): the window's controls in the order it shows
// them, the rows of buttons from top to bottom, then the knobs from left to right, eight to a page.
namespace RemoteControls
{
inline constexpr size_t perPage = 8;

struct Page
{
    uint32_t id;
    juce::String name; // its first and last control, as the window names them: "Klang – Atem"
    std::vector<const ParameterDescription*> controls;
};

const std::vector<Page>& pages();
} // namespace RemoteControls
} // namespace borstenspiel
