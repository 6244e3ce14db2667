// A CLAP host's parameter modulation, measured on the built plug-in's sound: of every note, where it plays as
// automation to the knob's value with the amount added while the knob and the state keep the value; of one note by
// its id, key or channel, where it moves that note alone and leaves its neighbour as it was; the note's own level;
// and modulation a host should not send, which is ignored or held within the range, never a stuck note or a heap
// call in process.

#include "support/ClapHost.h"
#include "support/Deliverables.h"
#include "support/HeapCounting.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr uint32_t block = 256;
constexpr int16_t lowKey = 48, highKey = 72; // panned apart, far enough for their calls to differ
constexpr int32_t lowId = 1, highId = 2;

struct Stereo
{
    std::vector<float> left, right;
};

using Events = std::function<void (const ClapHost::Instance&, ClapHost::InputEvents&)>;

ClapHost::ParameterInfo parameter (const ClapHost::Instance& instance, const char* name)
{
    const auto found = instance.parameterNamed (name);
    if (! found)
    {
        ADD_FAILURE() << "no parameter " << name;
        return {};
    }
    return *found;
}

// A fresh instance with no room and the level at its lowest, 24 dB down, where the soft clip leaves levels alone (so
// that notes add up), plays the events; afterwards inspect, if given, looks at it.
Stereo render (const Events& events, double seconds = 0.4,
               const std::function<void (const ClapHost::Instance&)>& inspect = {})
{
    ClapHost::Library library (Deliverables::clapFile().getFullPathName().toStdString());
    ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
    if (! instance.created() || ! instance.activate (rate, block))
    {
        ADD_FAILURE() << "the instrument did not start: " << library.error();
        return {};
    }
    ClapHost::InputEvents all;
    const auto stall = parameter (instance, "Stall"), gain = parameter (instance, "Lautstärke");
    all.parameter (0, stall.id, 0.0, stall.cookie);
    all.parameter (0, gain.id, -24.0, gain.cookie);
    events (instance, all);

    Stereo out;
    std::vector<float> left, right;
    const auto total = (uint32_t) std::lround (seconds * rate);
    for (uint32_t start = 0; start < total; start += block)
    {
        const uint32_t frames = std::min (block, total - start);
        instance.process (frames, all.between (start, start + frames), left, right);
        out.left.insert (out.left.end(), left.begin(), left.end());
        out.right.insert (out.right.end(), right.begin(), right.end());
    }
    if (inspect)
        inspect (instance);
    return out;
}

// The first sample at which two renders differ (their length if none does).
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? n : std::min (a.size(), b.size());
}

std::vector<float> minus (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d (std::min (a.size(), b.size()));
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

double rms (const std::vector<float>& x, double from = 0.0, double to = 1.0e9)
{
    double sum = 0.0;
    const auto first = (size_t) (from * rate), last = std::min (x.size(), (size_t) (to * rate));
    for (size_t i = first; i < last; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (last - first, 1));
}

// Where the power of a held note's spectrum lies, in hertz: one Hann window from 0.15 s on.
double centroidHz (const std::vector<float>& x)
{
    const size_t n = 8192, first = (size_t) (0.15 * rate);
    if (x.size() < first + n)
        return 0.0;
    const borstenspiel::Spectrum::Transform transform (n);
    std::vector<std::complex<double>> frame (n);
    for (size_t i = 0; i < n; ++i)
        frame[i] = (double) x[first + i] * (0.5 - 0.5 * std::cos (6.283185307179586 * (double) i / (double) n));
    transform.forward (frame);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double power = std::norm (frame[k]);
        weighted += power * (double) k * rate / (double) n;
        total += power;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

void lowNote (const ClapHost::Instance&, ClapHost::InputEvents& e)
{
    e.noteOn (0, lowId, 0, lowKey, 0.8);
}
void highNote (const ClapHost::Instance&, ClapHost::InputEvents& e)
{
    e.noteOn (0, highId, 0, highKey, 0.8);
}

// How an event names the high note, in each way CLAP allows.
struct Address
{
    const char* how;
    int32_t noteId;
    int16_t channel, key;
};
const Address highNoteAddresses[] = {
    { "by its id", highId, -1, -1 },
    { "by its key and channel", -1, 0, highKey },
    { "by its key on any channel", -1, -1, highKey },
};

Events modulatingHighNote (const char* name, double amount, const Address& address, uint32_t at = 0)
{
    return [=] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
    {
        const auto p = parameter (instance, name);
        e.modulation (at, p.id, amount, p.cookie, address.noteId, address.channel, address.key);
    };
}

Events both (Events a, Events b)
{
    return [=] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
    {
        a (instance, e);
        b (instance, e);
    };
}
} // namespace

// Two notes held together, an older pig on the high one alone: the high note's spectrum moves, the low note sounds
// as it sounds alone, and every way of naming the note plays the same.
TEST (ClapModulation, AgeModulatedOnOneNoteMovesThatNoteAlone)
{
    const Events chord = both (lowNote, highNote);
    const auto lowAlone = render (lowNote).left;
    const auto highAlone = render (highNote).left;
    const auto unmodulated = render (chord).left;
    const auto highModulated = render (both (highNote, modulatingHighNote ("Alter", 0.8, highNoteAddresses[0]))).left;
    const auto modulated = render (both (chord, modulatingHighNote ("Alter", 0.8, highNoteAddresses[0]))).left;
    ASSERT_FALSE (modulated.empty());

    // The low note in the chord, what is left once the high note is taken away, is what it was without the
    // modulation; the voices do not quite add up as they sound alone, so it is held to a small part of the change the
    // modulation makes to the high note.
    const auto lowInChord = minus (modulated, highModulated), lowInUnmodulatedChord = minus (unmodulated, highAlone);
    EXPECT_LT (rms (minus (lowInChord, lowInUnmodulatedChord)), 0.05 * rms (minus (highModulated, highAlone)));
    EXPECT_NEAR (centroidHz (lowInChord), centroidHz (lowAlone), 0.01 * centroidHz (lowAlone));

    // The high note in the chord is an older pig than unmodulated.
    const auto highInChord = minus (modulated, lowAlone);
    const double before = centroidHz (minus (unmodulated, lowAlone)), after = centroidHz (highInChord);
    EXPECT_NEAR (centroidHz (minus (unmodulated, lowAlone)), centroidHz (highAlone), 0.01 * centroidHz (highAlone));
    EXPECT_GT (std::abs (after - before), 0.05 * before);
    EXPECT_NEAR (after, centroidHz (highModulated), 0.01 * after);

    for (const auto& address : highNoteAddresses)
    {
        SCOPED_TRACE (address.how);
        EXPECT_EQ (render (both (chord, modulatingHighNote ("Alter", 0.8, address))).left, modulated);
    }
}

// The high note's own level 12 dB up: it sounds four times as loud once its level has glided there, the low note as
// loud as ever.
TEST (ClapModulation, LevelModulatedOnOneNoteIsThatNoteLevel)
{
    const Events chord = both (lowNote, highNote);
    const auto lowAlone = render (lowNote).left;
    const auto highAlone = render (highNote).left;
    const auto modulated = render (both (chord, modulatingHighNote ("Lautstärke", 12.0, highNoteAddresses[0]))).left;
    ASSERT_FALSE (modulated.empty());
    const auto highInChord = minus (modulated, lowAlone);
    EXPECT_NEAR (rms (highInChord, 0.1, 0.4) / rms (highAlone, 0.1, 0.4), std::pow (10.0, 12.0 / 20.0), 0.04);
    const auto highModulatedAlone =
        render (both (highNote, modulatingHighNote ("Lautstärke", 12.0, highNoteAddresses[0]))).left;
    const auto lowInChord = minus (modulated, highModulatedAlone);
    const auto lowInUnmodulatedChord = minus (render (chord).left, highAlone);
    EXPECT_LT (rms (minus (lowInChord, lowInUnmodulatedChord)), 0.05 * rms (minus (highModulatedAlone, highAlone)));
}

// A modulation of every note plays as automation to the knob's value with the amount added, held within the range,
// and glides as that does; the host reads the knob's value back, and the state keeps it.
TEST (ClapModulation, ModulatingEveryNotePlaysAsAutomationToTheSumWhileTheKnobKeepsItsValue)
{
    struct Case
    {
        const char* name;
        double amount, automatedTo; // the value with the amount added, within the range
        bool recorded;
    };
    const Case cases[] = {
        { "Alter", 0.5, 0.5, false },        { "Alter", 1000.0, 1.0, false },   { "Rauheit", -5.0, 0.0, false },
        { "Stachel", -0.25, 0.35, false },   { "Schnauze", 0.25, 0.75, false }, { "Atem", 0.5, 0.5, false },
        { "Tonschärfe", -0.5, 0.2, true },   { "Ausklang", 0.82, 1.0, false },  { "Stall", 0.5, 0.5, false },
        { "Lautstärke", 6.0, -18.0, false }, { "Streuung", 0.75, 0.75, false }, { "Alter", -0.5, -0.5, true },
    };
    constexpr uint32_t at = 4800;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " by " + std::to_string (c.amount));
        // Two notes, the second after the change, so that what a note reads as it starts counts too.
        const auto notes = [c] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
        {
            const auto source = parameter (instance, "Klang");
            e.parameter (0, source.id, c.recorded ? 1.0 : 0.0, source.cookie);
            e.noteOn (0, 1, 0, 60, 0.8);
            e.noteOn (9600, 2, 0, 67, 0.8);
            e.noteOff (14400, 1, 0, 60);
        };
        double valueAfter = 0.0, baseValue = 0.0;
        std::vector<uint8_t> stateAfter, baseState;
        const auto withModulation = render (
            [&] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
            {
                notes (instance, e);
                const auto p = parameter (instance, c.name);
                e.modulation (at, p.id, c.amount, p.cookie);
            },
            0.4,
            [&] (const ClapHost::Instance& instance)
            {
                valueAfter = instance.value (parameter (instance, c.name).id);
                stateAfter = instance.saveState();
            });
        const auto automated = render (
            [&] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
            {
                notes (instance, e);
                const auto p = parameter (instance, c.name);
                e.parameter (at, p.id, c.automatedTo, p.cookie);
            });
        const auto alone = render (notes, 0.4,
                                   [&] (const ClapHost::Instance& instance)
                                   {
                                       baseValue = instance.value (parameter (instance, c.name).id);
                                       baseState = instance.saveState();
                                   });
        ASSERT_FALSE (withModulation.left.empty());
        // The knob's value is snapped to its step on the way in, the sum is not: a last bit may differ.
        EXPECT_LT (rms (minus (withModulation.left, automated.left)), 1.0e-4 * rms (alone.left));
        EXPECT_LT (rms (minus (withModulation.right, automated.right)), 1.0e-4 * rms (alone.right));
        EXPECT_GT (rms (minus (withModulation.left, alone.left)), 1.0e-3 * rms (alone.left));
        EXPECT_NE (withModulation.left, alone.left);
        EXPECT_EQ (valueAfter, baseValue);
        EXPECT_EQ (stateAfter, baseState);
    }
}

// What a host should not send changes nothing, or is held within the range: a note that does not sound, a choice, an
// amount that is not a number, the room for one note; an amount far beyond the range moves the knob to its end. A
// note's modulation ends with it: the next note with the same id plays unmodulated.
TEST (ClapModulation, ModulationAHostShouldNotSendIsIgnoredOrHeldWithinTheRange)
{
    const Events chord = both (lowNote, highNote);
    const auto clean = render (chord);
    struct Junk
    {
        const char* what;
        const char* name;
        double amount;
        int32_t noteId;
        int16_t key;
        bool cookie;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Junk junk[] = {
        { "a note that does not sound", "Alter", 0.9, 99, -1, true },
        { "a key that does not sound", "Alter", 0.9, -1, 100, true },
        { "a choice", "Klang", 1.0, -1, -1, true },
        { "a choice for one note", "Klang", 1.0, highId, -1, true },
        { "not a number", "Alter", nan, -1, -1, true },
        { "not a number for one note", "Alter", nan, highId, -1, true },
        { "the room for one note", "Stall", 0.8, highId, -1, true },
        { "nothing added, named by id", "Alter", 0.0, lowId, -1, false },
        { "no such parameter", nullptr, 0.5, highId, -1, false },
    };
    for (const auto& j : junk)
    {
        SCOPED_TRACE (j.what);
        const auto ignored =
            render (both (chord,
                          [j] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
                          {
                              const auto p = j.name != nullptr ? parameter (instance, j.name)
                                                               : ClapHost::ParameterInfo { 0x7fff1234u, "", 0.0,    0.0,
                                                                                           0.0,         0u, nullptr };
                              e.modulation (10, p.id, j.amount, j.cookie ? p.cookie : nullptr, j.noteId, -1, j.key);
                          }));
        EXPECT_EQ (firstDifference (ignored.left, clean.left), clean.left.size());
        EXPECT_EQ (firstDifference (ignored.right, clean.right), clean.right.size());
    }

    // Far beyond the range, and infinitely, is the range's end, for every note and for one; by id alone as well.
    const auto toEnd = [] (double amount)
    {
        return [amount] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
        {
            const auto age = parameter (instance, "Alter"), rough = parameter (instance, "Rauheit");
            e.modulation (0, age.id, amount, age.cookie, highId);
            e.modulation (0, rough.id, -amount, nullptr);
        };
    };
    const auto atTheEnds = render (both (chord, toEnd (1.0)));
    EXPECT_NE (atTheEnds.left, clean.left);
    EXPECT_EQ (render (both (chord, toEnd (1.0e9))).left, atTheEnds.left);
    EXPECT_EQ (render (both (chord, toEnd (std::numeric_limits<double>::infinity()))).left, atTheEnds.left);

    // An id the host uses again after its note ended: the new note starts as if nothing had been modulated.
    const auto again = [] (bool modulated)
    {
        return [modulated] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
        {
            const auto age = parameter (instance, "Alter"), gain = parameter (instance, "Lautstärke");
            e.noteOn (0, 5, 0, 60);
            if (modulated)
            {
                e.modulation (100, age.id, 1.0, age.cookie, 5);
                e.modulation (100, gain.id, -20.0, gain.cookie, 5);
            }
            e.noteChoke (4800, 5, -1, -1);
            e.noteOn (9600, 5, 0, 60);
        };
    };
    const auto first = render (again (true)).left, second = render (again (false)).left;
    ASSERT_EQ (first.size(), second.size());
    EXPECT_NE (std::vector<float> (first.begin(), first.begin() + 4800),
               std::vector<float> (second.begin(), second.begin() + 4800));
    EXPECT_EQ (std::vector<float> (first.begin() + 9600, first.end()),
               std::vector<float> (second.begin() + 9600, second.end()));
}

// A modulation on every sample of a block, of every note and of one, each event handled in a sub-block of its own:
// the sound stays finite, as where the host sends none but the last of them.
TEST (ClapModulation, ModulationOnEverySampleStaysFinite)
{
    const auto busy = [] (const ClapHost::Instance& instance, ClapHost::InputEvents& e)
    {
        lowNote (instance, e);
        highNote (instance, e);
        const auto age = parameter (instance, "Alter"), gain = parameter (instance, "Lautstärke");
        for (uint32_t t = 0; t < 2 * block; ++t)
        {
            const double swing = (t % 2 == 0 ? 1.0 : -1.0) * (double) (t % 7);
            e.modulation (t, age.id, 0.3 * swing, age.cookie);
            e.modulation (t, gain.id, 20.0 * swing, gain.cookie, highId);
        }
    };
    const auto out = render (busy);
    ASSERT_FALSE (out.left.empty());
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
    EXPECT_GT (rms (out.left), 0.0);
}

#if defined(__SANITIZE_ADDRESS__)
// Modulations of every note and of single notes, on every sample, of notes that sound and notes that do not, with
// notes starting and ending among them: process touches the heap for none.
TEST (ClapModulation, ProcessAllocatesNothingForModulation)
{
    ClapHost::Library library (Deliverables::clapFile().getFullPathName().toStdString());
    ClapHost::Instance instance (library, BORSTENSPIEL_CLAP_ID);
    ASSERT_TRUE (instance.created() && instance.activate (rate, 512));
    const auto age = parameter (instance, "Alter"), gain = parameter (instance, "Lautstärke");
    const auto snout = parameter (instance, "Schnauze");

    std::vector<ClapHost::InputEvents> blocks (24);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& e = blocks[b];
        const auto key = (int16_t) (40 + b % 30);
        e.noteOn (0, (int32_t) b, 0, key);
        for (uint32_t t = 1; t < 64; ++t)
        {
            e.modulation (t, age.id, 0.01 * (double) t, age.cookie, (int32_t) b);
            e.modulation (t, snout.id, -0.01 * (double) t, snout.cookie, -1, 0, key);
            e.modulation (t, gain.id, (double) (t % 13), gain.cookie);
            e.modulation (t, age.id, 0.5, age.cookie, 1000 + (int32_t) t); // no such note
        }
        if (b >= 4)
            e.noteChoke (64, (int32_t) (b - 4), -1, -1);
    }
    std::vector<float> left, right;
    left.reserve (512);
    right.reserve (512);
    instance.process (512, blocks[0], left, right);

    ASSERT_TRUE (HeapCounting::installed());
    HeapCounting::calls = 0;
    for (size_t b = 1; b < blocks.size(); ++b)
    {
        HeapCounting::counting = true;
        instance.process (512, blocks[b], left, right);
        HeapCounting::counting = false;
    }
    EXPECT_EQ (HeapCounting::calls.load(), 0);
}
#endif
