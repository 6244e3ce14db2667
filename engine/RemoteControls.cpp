/*
 * Sorts the parameters into window order and cuts them into pages of perPage, once, on the first
 * call to pages(); later calls return the same list.
 */
#include "engine/RemoteControls.h"

#include <algorithm>
#include <tuple>

namespace borstenspiel::RemoteControls
{
namespace
{
std::vector<Page> inWindowOrder()
{
    std::vector<const ParameterDescription*> order (Parameters::all.begin(), Parameters::all.end());
    // The header's rows come before the knobs beneath them.
    const auto placeOf = [] (const ParameterDescription* p)
    { return std::make_tuple (p->place.kind == EditorPlace::Kind::buttonRow ? 0 : 1, p->place.position); };
    std::sort (order.begin(), order.end(), [&] (const auto* a, const auto* b) { return placeOf (a) < placeOf (b); });

    std::vector<Page> made;
    for (size_t first = 0; first < order.size(); first += perPage)
    {
        // With 20 controls, first runs 0, 8, 16 and the pages hold 8, 8 and 4: the min stops the
        // last one at the end. No page is empty, so front() and back() below are valid. Ids start
        // at 1, one above the page's index.
        Page page;
        page.id = (uint32_t) made.size() + 1;
        page.controls.assign (order.begin() + (long) first,
                              order.begin() + (long) std::min (first + perPage, order.size()));
        page.name = page.controls.front()->displayName() + juce::String::fromUTF8 (" \u2013 ") +
                    page.controls.back()->displayName();
        made.push_back (std::move (page));
    }
    return made;
}
} // namespace

const std::vector<Page>& pages()
{
    static const std::vector<Page> made = inWindowOrder();
    return made;
}
} // namespace borstenspiel::RemoteControls
