#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace borstenspiel
{
// Which MIDI inputs the standalone program listens to. Until the user chooses, it follows every input: those
// present and those plugged in while it runs. Once the user switches off an input it had opened, the user's
// choice stands, and the program opens nothing by itself any more. Plain logic, told what is there and what is
// open; the program does what it answers.
class MidiInputChoice
{
public:
    explicit MidiInputChoice (bool followEveryInput)
        : following (followEveryInput)
    {
    }

    bool followsEveryInput() const noexcept { return following; }

    // The inputs to open now, given those present and those open. An input seen open before and found closed
    // while still present was closed by the user: then nothing more is opened. An input that would not open is
    // tried again next time.
    std::vector<std::string> inputsToOpen (const std::vector<std::string>& present,
                                           const std::vector<std::string>& open)
    {
        if (! following)
            return {};

        for (const auto& id : seenOpen)
            if (contains (present, id) && ! contains (open, id))
            {
                following = false;
                seenOpen.clear();
                return {};
            }

        // Unplugged inputs are forgotten: plugged in again, they are opened again.
        std::vector<std::string> toOpen;
        seenOpen.clear();
        for (const auto& id : present)
            if (contains (open, id))
                seenOpen.push_back (id);
            else
                toOpen.push_back (id);
        return toOpen;
    }

private:
    bool following;
    std::vector<std::string> seenOpen; // the inputs present and open when last asked

    static bool contains (const std::vector<std::string>& ids, const std::string& id)
    {
        return std::find (ids.begin(), ids.end(), id) != ids.end();
    }
};
} // namespace borstenspiel
