// The factory's sounds as the programs hosts list and choose: their names in the preset bar's order, a choice
// loading the sound as the bar does and kept by the saved state, a number outside the list, and a choice on the
// audio thread while notes sound.

#include "engine/BorstenspielProcessor.h"
#include "engine/PresetLibrary.h"
#include "support/AllocationCounter.h"
#include "support/Gui.h"
#include "support/ProcessorInspector.h"
#include "support/Render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

using namespace borstenspiel;

namespace
{
juce::MemoryBlock stateOf (BorstenspielProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Delivers the message thread's messages (this thread's) until the condition holds, for at most the given time:
// a program handed over loads on the handover's next tick.
bool deliverUntil (const std::function<bool()>& done, std::chrono::milliseconds longest)
{
    const auto giveUp = std::chrono::steady_clock::now() + longest;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        deliverPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

bool deliverUntilLoaded (BorstenspielProcessor& processor, const std::string& name)
{
    return deliverUntil ([&] { return processor.presetName() == name; }, std::chrono::seconds (2));
}

void expectSoundOf (BorstenspielProcessor& processor, const Preset& preset)
{
    EXPECT_EQ (processor.presetName(), preset.name);
    EXPECT_FALSE (processor.soundChangedSincePreset());
    EXPECT_EQ (processor.currentSound ("x").values, preset.values);
    EXPECT_EQ (processor.tuning().scaleText, preset.tuning.scaleText);
}

// The message thread is this one, as in a host.
class Programs : public GuiTest
{
};
} // namespace

TEST_F (Programs, HostsListTheFactorySoundsByNameInThePresetBarsOrder)
{
    BorstenspielProcessor processor;
    const auto& factory = FactoryPresets::all();
    ASSERT_EQ (processor.getNumPrograms(), 21);
    ASSERT_EQ (processor.getNumPrograms(), (int) factory.size());
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_EQ (processor.getProgramName (i), juce::String::fromUTF8 (factory[(size_t) i].name.c_str())) << i;
    // In the order of their files' names, umlauts as they are.
    EXPECT_EQ (processor.getProgramName (0), "Hofkapelle");
    EXPECT_EQ (processor.getProgramName (14), juce::String::fromUTF8 ("Fünfton-Stall"));
    EXPECT_EQ (processor.getProgramName (20), "Schreiende Ferkel");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (21), "");
    // Names stay the factory's.
    processor.changeProgramName (0, "Umbenannt");
    EXPECT_EQ (processor.getProgramName (0), "Hofkapelle");
    // A new instrument plays the first, but none is chosen yet.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetName(), "");
}

TEST_F (Programs, ChoosingOneLoadsItAsThePresetBarDoesAndAProjectReopensWithIt)
{
    // A plain sound, one in a tuning of its own, one of the natural calls, and the first again.
    for (const int program : { 2, 13, 19, 0 })
    {
        SCOPED_TRACE (program);
        const auto& preset = FactoryPresets::all()[(size_t) program];
        BorstenspielProcessor processor;
        setParameter (processor, "gain", -12.0f); // a sound of the user's own first
        processor.setCurrentProgram (program);
        expectSoundOf (processor, preset);
        EXPECT_EQ (processor.getCurrentProgram(), program);

        BorstenspielProcessor reopened;
        const auto project = stateOf (processor);
        reopened.setStateInformation (project.getData(), (int) project.getSize());
        expectSoundOf (reopened, preset);
        EXPECT_EQ (reopened.getCurrentProgram(), program);
        EXPECT_EQ (stateOf (reopened), project);
    }

    // A project from before programs, and a user's sound, which is none of the factory's, show the first.
    BorstenspielProcessor fresh, processor;
    const auto plain = stateOf (fresh);
    processor.setCurrentProgram (5);
    processor.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetName(), "");
    EXPECT_EQ (stateOf (processor), plain);
    processor.setCurrentProgram (5);
    auto users = FactoryPresets::all()[5];
    users.name = "Eigene Sau";
    processor.loadPreset (users);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (Programs, ANumberOutsideTheListChangesNothingFromAnyThread)
{
    BorstenspielProcessor processor;
    processor.setCurrentProgram (3);
    const auto before = stateOf (processor);
    for (const int program : { -1, 21, 1000, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        std::thread hostThread ([&] { processor.setCurrentProgram (program); });
        hostThread.join();
        EXPECT_EQ (processor.getCurrentProgram(), 3);
    }
    // Three of the handover's ticks go by, and nothing was handed over.
    deliverUntil ([] { return false; }, std::chrono::milliseconds (3000 / ProgramHandover::ticksPerSecond));
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (stateOf (processor), before);
}

// As a host may choose, on the audio thread between blocks: the choice is handed to the message thread, where the
// sound loads while the audio thread plays on, allocating nothing and staying finite.
TEST_F (Programs, OneChosenOnTheAudioThreadWhileNotesSoundLoadsOnTheMessageThread)
{
    BorstenspielProcessor processor;
    Renderer render (processor, 48000.0, 256);
    render.block (256, { { 0, on (48) }, { 0, on (60) }, { 0, on (72) } });
    render.run (24000);
    ASSERT_GT (ProcessorInspector { processor }.countActiveVoices(), 0);

    long allocations = 0;
    bool finite = true;
    float loudest = 0.0f;
    auto playBlock = [&]
    {
        render.load (256, {});
        {
            AllocationScope scope;
            processor.processBlock (render.buffer, render.midi);
            allocations += scope.count();
        }
        finite = finite && Audio::allFinite (render.buffer);
        loudest = std::max (loudest, render.buffer.getMagnitude (0, 256));
    };

    // Each of the sounds, then one in a tuning of its own again, so that every kind of change is made mid-note.
    std::vector<int> programs;
    for (int i = 1; i < processor.getNumPrograms(); ++i)
        programs.push_back (i);
    programs.push_back (13);
    for (const int program : programs)
    {
        SCOPED_TRACE (program);
        const auto& preset = FactoryPresets::all()[(size_t) program];
        const auto before = processor.presetName();

        // This thread delivers no messages meanwhile: nothing can load the program but the audio thread itself.
        std::thread chooseOnTheAudioThread (
            [&]
            {
                {
                    AllocationScope scope;
                    processor.setCurrentProgram (program);
                    allocations += scope.count();
                }
                playBlock();
            });
        chooseOnTheAudioThread.join();
        EXPECT_EQ (processor.presetName(), before); // handed over, not loaded there
        EXPECT_EQ (processor.getCurrentProgram(), program);

        std::atomic<bool> loaded { false };
        std::thread playOn (
            [&]
            {
                while (! loaded)
                {
                    playBlock();
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
        const bool loadedInTime = deliverUntilLoaded (processor, preset.name);
        loaded = true;
        playOn.join();
        ASSERT_TRUE (loadedInTime);
        expectSoundOf (processor, preset);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
    EXPECT_GT (loudest, 0.01f);
}
