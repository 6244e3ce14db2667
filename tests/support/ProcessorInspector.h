#pragma once

#include "engine/BorstenspielProcessor.h"
#include "support/ToneModel.h"

namespace borstenspiel
{
// Read access to the processor's insides for the tests, a way to give its voices a steady tone and one to keep its
// room running.
struct ProcessorInspector
{
    BorstenspielProcessor& processor;

    const VoiceSettings& settings() const { return processor.settings; }
    const juce::Reverb& reverb() const { return processor.reverb; }
    PigSynthesiser& synth() const { return processor.synth; }

    // Forgets the calls and builds them again from the given bytes, as construction does from the embedded ones.
    void reloadCalls (const juce::MemoryBlock& grunt, const juce::MemoryBlock& squeal) const
    {
        processor.settings.calls = {};
        processor.loadCallSamples ({ grunt.getData(), grunt.getSize() }, { squeal.getData(), squeal.getSize() });
    }

    // Replaces the 32 pig voices with tone voices on the same settings record.
    void useToneVoices() const
    {
        auto& s = processor.synth;
        s.clearVoices();
        for (int i = 0; i < BorstenspielProcessor::numVoices; ++i)
            s.addVoice (new ToneVoice (&processor.settings));
        s.prepareVoices();
    }

    // Whether the room and the output stage stand still, the output exact zeros.
    bool roomAsleep() const { return processor.roomAsleep; }

    // Has the room run on after the block just rendered, as it did before it could fall silent: called after
    // every block, it makes an instance the reference that never skips.
    void keepRoomAwake() const { processor.roomAsleep = false; }

    int countVoicesPlaying (int note) const
    {
        int n = 0;
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            if (processor.synth.getVoice (i)->getCurrentlyPlayingNote() == note)
                ++n;
        return n;
    }

    int countActiveVoices() const
    {
        int n = 0;
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            if (processor.synth.getVoice (i)->isVoiceActive())
                ++n;
        return n;
    }
};
} // namespace borstenspiel
