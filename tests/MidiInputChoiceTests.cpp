// Which MIDI inputs the standalone program opens by itself: every one until the user chooses.

#include "project/standalone/MidiInputChoice.h"

#include <gtest/gtest.h>

using namespace borstenspiel;

namespace
{
using Ids = std::vector<std::string>;
}

TEST (MidiInputChoice, FollowsEveryInputUntilTheUserClosesOne)
{
    MidiInputChoice choice (true);
    // At start: everything present is opened, also what would not open the first time.
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads" }, {}), (Ids { "keys", "pads" }));
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads" }, { "keys" }), (Ids { "pads" }));
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads" }, { "keys", "pads" }), Ids {});
    // Plugged in while running, unplugged and plugged in again: opened each time.
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads", "seaboard" }, { "keys", "pads" }), (Ids { "seaboard" }));
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "seaboard" }, { "keys", "seaboard" }), Ids {});
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads", "seaboard" }, { "keys", "seaboard" }), (Ids { "pads" }));
    EXPECT_TRUE (choice.followsEveryInput());

    // The user closes one that was open and is still there: the choice is the user's from now on.
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads", "seaboard" }, { "keys", "pads" }), Ids {});
    EXPECT_FALSE (choice.followsEveryInput());
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads", "seaboard", "new" }, { "keys" }), Ids {});
}

TEST (MidiInputChoice, AChoiceMadeBeforeOpensNothing)
{
    MidiInputChoice choice (false);
    EXPECT_EQ (choice.inputsToOpen ({ "keys", "pads" }, {}), Ids {});
    EXPECT_FALSE (choice.followsEveryInput());
}
