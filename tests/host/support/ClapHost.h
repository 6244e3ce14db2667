#pragma once

// A small CLAP host written from the format's headers alone: it loads a .clap file, creates the plug-in it
// describes and drives it as a host's audio and main threads would, one thread standing in for both.

#include <clap/clap.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ClapHost
{
// The file's code, loaded and initialised; unloaded (after clap_entry's deinit) when it goes.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    // Null when the file did not load, has no clap_entry or refused to initialise; error() says which.
    const clap_plugin_entry* entry() const noexcept { return initialised ? pluginEntry : nullptr; }
    const clap_plugin_factory* factory() const noexcept;
    const std::string& error() const noexcept { return problem; }

private:
    void* handle = nullptr;
    const clap_plugin_entry* pluginEntry = nullptr;
    bool initialised = false;
    std::string problem;
};

// Events for one block, in the layouts the headers define, handed over as a clap_input_events list.
class InputEvents
{
public:
    InputEvents();
    InputEvents (const InputEvents& other);
    InputEvents& operator= (const InputEvents& other);

    void noteOn (uint32_t time, int32_t noteId, int16_t channel, int16_t key, double velocity = 0.9);
    void noteOff (uint32_t time, int32_t noteId, int16_t channel, int16_t key, double velocity = 0.0);
    void noteChoke (uint32_t time, int32_t noteId, int16_t channel, int16_t key);
    void noteExpression (uint32_t time, clap_note_expression expression, int32_t noteId, int16_t channel, int16_t key,
                         double value);
    // A host that keeps the parameters' cookies hands them back (cookie from ParameterInfo); one that does not
    // passes null.
    void parameter (uint32_t time, clap_id id, double value, void* cookie = nullptr);
    // A modulation (CLAP_EVENT_PARAM_MOD) in the parameter's own units: of every note with no note id, port, channel
    // or key, of the notes they name otherwise (-1 matches any).
    void modulation (uint32_t time, clap_id id, double amount, void* cookie = nullptr, int32_t noteId = -1,
                     int16_t channel = -1, int16_t key = -1, int16_t port = -1);
    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);

    bool empty() const noexcept { return offsets.empty(); }
    void clear();
    // The events from one time up to (not including) another, their times counted from the first.
    InputEvents between (uint32_t from, uint32_t to) const;
    const clap_input_events* list() const noexcept { return &events; }

private:
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;
    clap_input_events events;

    void add (const void* event, size_t size);
    static uint32_t size (const clap_input_events* list);
    static const clap_event_header* get (const clap_input_events* list, uint32_t index);
};

// A note event the plug-in sent, its time counted in samples from the instance's first block.
struct SentNote
{
    uint16_t type;
    uint64_t time;
    int32_t noteId;
    int16_t port, channel, key;
};

// Whatever the plug-in says to the host: note events kept with their times in room set aside beforehand (a host's
// queue, which refuses an event once full rather than touch the heap in process), the rest counted and let go.
struct OutputEvents
{
    explicit OutputEvents (size_t room = 0);
    clap_output_events events;
    int pushed = 0;
    int refused = 0;
    int outOfOrder = 0; // events pushed with an earlier time than the one before them in the same block
    uint64_t blockStart = 0;
    uint32_t lastTime = 0;
    std::vector<SentNote> notes;

    void startBlock (uint64_t start);
};

// A parameter as the plug-in describes it.
struct ParameterInfo
{
    clap_id id;
    std::string name;
    double minimum, maximum, byDefault;
    uint32_t flags;
    void* cookie;
};

// One instance of the plug-in, created by id, initialised, with the host's side of it.
class Instance
{
public:
    Instance (const Library& library, const char* pluginId);
    ~Instance(); // deactivates and destroys it

    bool created() const noexcept { return plugin != nullptr; }
    const clap_plugin* get() const noexcept { return plugin; }
    template<typename Extension>
    const Extension* extension (const char* id) const
    {
        return plugin != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id)) : nullptr;
    }

    std::vector<ParameterInfo> parameters() const;
    std::optional<ParameterInfo> parameterNamed (const std::string& name) const;
    double value (clap_id id) const;
    std::string text (clap_id id, double value) const;

    bool activate (double sampleRate, uint32_t maximumBlock);
    void deactivate();

    // One block of stereo output (the plug-in has no inputs), with the events given; false when the plug-in
    // answers CLAP_PROCESS_ERROR.
    bool process (uint32_t frames, const InputEvents& events, std::vector<float>& left, std::vector<float>& right);
    // Renders the given length in blocks of the given size, each event at its sample (times count from the
    // start of the render), and returns the left channel.
    std::vector<float> render (double seconds, uint32_t blockSize, InputEvents events);

    // The note events the plug-in sent since it was activated (or since they were last taken), in order.
    std::vector<SentNote> takeSentNotes();
    const OutputEvents& output() const noexcept { return sent; }

    std::vector<uint8_t> saveState() const;
    bool loadState (const std::vector<uint8_t>& state);
    // Parameter events outside processing, as a host sends them while the plug-in is inactive.
    void flush (const InputEvents& events);

private:
    const clap_plugin* plugin = nullptr;
    clap_host host;
    double rate = 0.0;
    bool active = false;
    bool processing = false;
    uint64_t steadyTime = 0;
    OutputEvents sent { 4096 };
};
} // namespace ClapHost
