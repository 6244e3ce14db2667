#include "support/ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ClapHost
{
Library::Library (const std::string& path)
{
#if defined(_WIN32)
    const int length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring widePath ((size_t) std::max (length, 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, widePath.data(), length);
    auto* module = LoadLibraryW (widePath.c_str());
    handle = module;
    if (module != nullptr)
        pluginEntry = reinterpret_cast<const clap_plugin_entry*> (GetProcAddress (module, "clap_entry"));
#else
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        problem = dlerror();
    else
        pluginEntry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
#endif
    if (handle == nullptr)
        problem = "cannot load " + path + (problem.empty() ? "" : ": " + problem);
    else if (pluginEntry == nullptr)
        problem = path + " has no clap_entry";
    else if (! clap_version_is_compatible (pluginEntry->clap_version))
        problem = path + " is built for an incompatible CLAP version";
    else if (! pluginEntry->init (path.c_str()))
        problem = path + ": clap_entry's init failed";
    else
        initialised = true;
}

Library::~Library()
{
    if (initialised)
        pluginEntry->deinit();
    if (handle == nullptr)
        return;
#if defined(_WIN32)
    FreeLibrary (static_cast<HMODULE> (handle));
#else
    dlclose (handle);
#endif
}

const clap_plugin_factory* Library::factory() const noexcept
{
    return entry() != nullptr ? static_cast<const clap_plugin_factory*> (entry()->get_factory (CLAP_PLUGIN_FACTORY_ID))
                              : nullptr;
}

InputEvents::InputEvents()
{
    events.ctx = this;
    events.size = size;
    events.get = get;
}

InputEvents::InputEvents (const InputEvents& other)
    : InputEvents()
{
    bytes = other.bytes;
    offsets = other.offsets;
}

InputEvents& InputEvents::operator= (const InputEvents& other)
{
    bytes = other.bytes;
    offsets = other.offsets;
    return *this;
}

uint32_t InputEvents::size (const clap_input_events* list)
{
    return (uint32_t) static_cast<const InputEvents*> (list->ctx)->offsets.size();
}

const clap_event_header* InputEvents::get (const clap_input_events* list, uint32_t index)
{
    const auto* self = static_cast<const InputEvents*> (list->ctx);
    if (index >= self->offsets.size())
        return nullptr;
    return reinterpret_cast<const clap_event_header*> (self->bytes.data() + self->offsets[index]);
}

// Events are kept in time order (a stable insertion: equal times keep the order they were added in), each at
// an offset aligned for any of the headers' structures.
void InputEvents::add (const void* event, size_t eventSize)
{
    const auto time = static_cast<const clap_event_header*> (event)->time;
    const size_t offset = (bytes.size() + 15) / 16 * 16;
    bytes.resize (offset + eventSize);
    std::memcpy (bytes.data() + offset, event, eventSize);
    auto position =
        std::upper_bound (offsets.begin(), offsets.end(), time,
                          [this] (uint32_t t, size_t o)
                          { return t < reinterpret_cast<const clap_event_header*> (bytes.data() + o)->time; });
    offsets.insert (position, offset);
}

namespace
{
clap_event_header headerFor (uint32_t time, uint16_t type, uint32_t size)
{
    return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}
} // namespace

void InputEvents::noteOn (uint32_t time, int32_t noteId, int16_t channel, int16_t key, double velocity)
{
    clap_event_note note {
        headerFor (time, CLAP_EVENT_NOTE_ON, sizeof (clap_event_note)), noteId, 0, channel, key, velocity
    };
    add (&note, sizeof note);
}

void InputEvents::noteOff (uint32_t time, int32_t noteId, int16_t channel, int16_t key, double velocity)
{
    clap_event_note note {
        headerFor (time, CLAP_EVENT_NOTE_OFF, sizeof (clap_event_note)), noteId, 0, channel, key, velocity
    };
    add (&note, sizeof note);
}

void InputEvents::noteChoke (uint32_t time, int32_t noteId, int16_t channel, int16_t key)
{
    clap_event_note note {
        headerFor (time, CLAP_EVENT_NOTE_CHOKE, sizeof (clap_event_note)), noteId, 0, channel, key, 0.0
    };
    add (&note, sizeof note);
}

void InputEvents::noteExpression (uint32_t time, clap_note_expression expression, int32_t noteId, int16_t channel,
                                  int16_t key, double value)
{
    clap_event_note_expression event { headerFor (time, CLAP_EVENT_NOTE_EXPRESSION,
                                                  sizeof (clap_event_note_expression)),
                                       expression,
                                       noteId,
                                       0,
                                       channel,
                                       key,
                                       value };
    add (&event, sizeof event);
}

void InputEvents::parameter (uint32_t time, clap_id id, double value, void* cookie)
{
    clap_event_param_value event {};
    event.header = headerFor (time, CLAP_EVENT_PARAM_VALUE, sizeof (clap_event_param_value));
    event.param_id = id;
    event.cookie = cookie;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    add (&event, sizeof event);
}

void InputEvents::modulation (uint32_t time, clap_id id, double amount, void* cookie, int32_t noteId, int16_t channel,
                              int16_t key, int16_t port)
{
    clap_event_param_mod event {};
    event.header = headerFor (time, CLAP_EVENT_PARAM_MOD, sizeof (clap_event_param_mod));
    event.param_id = id;
    event.cookie = cookie;
    event.note_id = noteId;
    event.port_index = port;
    event.channel = channel;
    event.key = key;
    event.amount = amount;
    add (&event, sizeof event);
}

void InputEvents::midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    clap_event_midi event { headerFor (time, CLAP_EVENT_MIDI, sizeof (clap_event_midi)), 0, { status, data1, data2 } };
    add (&event, sizeof event);
}

void InputEvents::clear()
{
    bytes.clear();
    offsets.clear();
}

InputEvents InputEvents::between (uint32_t from, uint32_t to) const
{
    InputEvents part;
    for (const auto offset : offsets)
    {
        const auto* header = reinterpret_cast<const clap_event_header*> (bytes.data() + offset);
        if (header->time < from || header->time >= to)
            continue;
        std::vector<uint8_t> copy (bytes.data() + offset, bytes.data() + offset + header->size);
        reinterpret_cast<clap_event_header*> (copy.data())->time = header->time - from;
        part.add (copy.data(), copy.size());
    }
    return part;
}

OutputEvents::OutputEvents (size_t room)
{
    notes.reserve (room);
    events.ctx = this;
    events.try_push = [] (const clap_output_events* list, const clap_event_header* event)
    {
        auto& self = *static_cast<OutputEvents*> (list->ctx);
        if (event == nullptr)
            return false;
        if (event->time < self.lastTime)
            ++self.outOfOrder;
        self.lastTime = event->time;
        const bool isNote = event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type <= CLAP_EVENT_NOTE_END &&
                            event->size >= sizeof (clap_event_note);
        if (isNote)
        {
            if (self.notes.size() == self.notes.capacity())
            {
                ++self.refused;
                return false;
            }
            const auto& note = *reinterpret_cast<const clap_event_note*> (event);
            self.notes.push_back (
                { event->type, self.blockStart + event->time, note.note_id, note.port_index, note.channel, note.key });
        }
        ++self.pushed;
        return true;
    };
}

void OutputEvents::startBlock (uint64_t start)
{
    blockStart = start;
    lastTime = 0;
}

namespace
{
const void* noHostExtension (const clap_host*, const char*)
{
    return nullptr;
}
void nothingToDo (const clap_host*) {}
} // namespace

Instance::Instance (const Library& library, const char* pluginId)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Borstenspiel test host";
    host.vendor = "Velmor Soft";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = noHostExtension;
    host.request_restart = nothingToDo;
    host.request_process = nothingToDo;
    host.request_callback = nothingToDo;

    const auto* factory = library.factory();
    if (factory == nullptr)
        return;
    plugin = factory->create_plugin (factory, &host, pluginId);
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;
    deactivate();
    plugin->destroy (plugin);
}

std::vector<ParameterInfo> Instance::parameters() const
{
    std::vector<ParameterInfo> found;
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr)
        return found;
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        if (params->get_info (plugin, i, &info))
            found.push_back (
                { info.id, info.name, info.min_value, info.max_value, info.default_value, info.flags, info.cookie });
    }
    return found;
}

std::optional<ParameterInfo> Instance::parameterNamed (const std::string& name) const
{
    for (const auto& parameter : parameters())
        if (parameter.name == name)
            return parameter;
    return std::nullopt;
}

double Instance::value (clap_id id) const
{
    double v = std::nan ("");
    if (const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        params->get_value (plugin, id, &v);
    return v;
}

std::string Instance::text (clap_id id, double v) const
{
    char buffer[256] {};
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr || ! params->value_to_text (plugin, id, v, buffer, sizeof buffer))
        return "(no text)";
    return buffer;
}

std::vector<SentNote> Instance::takeSentNotes()
{
    auto taken = sent.notes;
    sent.notes.clear(); // keeps its room
    return taken;
}

bool Instance::activate (double sampleRate, uint32_t maximumBlock)
{
    deactivate();
    sent.notes.clear();
    rate = sampleRate;
    active = plugin->activate (plugin, sampleRate, 1, maximumBlock);
    processing = active && plugin->start_processing (plugin);
    return processing;
}

void Instance::deactivate()
{
    if (processing)
        plugin->stop_processing (plugin);
    if (active)
        plugin->deactivate (plugin);
    processing = active = false;
}

bool Instance::process (uint32_t frames, const InputEvents& events, std::vector<float>& left, std::vector<float>& right)
{
    left.assign (frames, 0.0f);
    right.assign (frames, 0.0f);
    float* channels[2] = { left.data(), right.data() };
    clap_audio_buffer output {};
    output.data32 = channels;
    output.channel_count = 2;
    sent.startBlock (steadyTime);
    clap_process block {};
    block.steady_time = (int64_t) steadyTime;
    block.frames_count = frames;
    block.transport = nullptr;
    block.audio_inputs = nullptr;
    block.audio_inputs_count = 0;
    block.audio_outputs = &output;
    block.audio_outputs_count = 1;
    block.in_events = events.list();
    block.out_events = &sent.events;
    steadyTime += frames;
    return plugin->process (plugin, &block) != CLAP_PROCESS_ERROR;
}

std::vector<float> Instance::render (double seconds, uint32_t blockSize, InputEvents events)
{
    const auto total = (uint32_t) std::lround (seconds * rate);
    std::vector<float> rendered, left, right;
    rendered.reserve (total);
    for (uint32_t start = 0; start < total; start += blockSize)
    {
        const uint32_t frames = std::min (blockSize, total - start);
        process (frames, events.between (start, start + frames), left, right);
        rendered.insert (rendered.end(), left.begin(), left.end());
    }
    return rendered;
}

namespace
{
struct ByteSink
{
    clap_ostream stream;
    std::vector<uint8_t> bytes;
    ByteSink()
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
        {
            auto& sink = static_cast<ByteSink*> (s->ctx)->bytes;
            const auto* first = static_cast<const uint8_t*> (data);
            sink.insert (sink.end(), first, first + size);
            return (int64_t) size;
        };
    }
};

// Hands the bytes over in small pieces, as a host reading from a file may.
struct ByteSource
{
    clap_istream stream;
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
    explicit ByteSource (const std::vector<uint8_t>& b)
        : bytes (b)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream* s, void* data, uint64_t size) -> int64_t
        {
            auto& source = *static_cast<ByteSource*> (s->ctx);
            const auto count = std::min<size_t> ({ (size_t) size, source.bytes.size() - source.position, 1000 });
            if (count > 0)
                std::memcpy (data, source.bytes.data() + source.position, count);
            source.position += count;
            return (int64_t) count;
        };
    }
};
} // namespace

std::vector<uint8_t> Instance::saveState() const
{
    ByteSink sink;
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    if (state == nullptr || ! state->save (plugin, &sink.stream))
        return {};
    return sink.bytes;
}

bool Instance::loadState (const std::vector<uint8_t>& bytes)
{
    ByteSource source (bytes);
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    return state != nullptr && state->load (plugin, &source.stream);
}

void Instance::flush (const InputEvents& events)
{
    OutputEvents out;
    if (const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        params->flush (plugin, events.list(), &out.events);
}
} // namespace ClapHost
