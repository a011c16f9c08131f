// The inspector's usage-graph host: every call it receives becomes one line of text (the raw trace), kept,
// handed on as it comes, or not made at all; and it keeps what a pipeline view shows at each draw and
// dispatch. The replay tests read its listing too.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "vastel/IUsageGraphBuilder.h"
#include "vastel/PixelFormat.h"

namespace inspector
{

using namespace vastel;

// Handles are named by kind and creation number ("kind3", "list12"), so a listing shows which handle
// each call was made on.
class UsageGraphHost final : public IUsageGraphBuilder
{
public:
    // Each call's line goes to lineSink when there is one, otherwise into lines unless keepLines is off;
    // with neither no line is made.
    std::vector<std::string> lines;
    bool keepLines = true;
    std::function<void(const std::string&)> lineSink;
    bool Tracing() const { return lineSink || keepLines; }

    // One usage of a list as the library reported it, as numbers and names the host keeps once: the kind's
    // and the object class's text are those of their handles, and a texture's format is the name of its
    // pixel format (a buffer keeps its format key, 0 for none).
    struct Usage
    {
        const std::string* kind = &kNoText;
        const std::string* objectClass = &kNoText;
        const std::string* format = &kNoText;
        uint64_t id = 0;
        uint64_t formatKey = 0;
        uint64_t viewKind = 0, firstMip = 0, mipCount = 0, firstSlice = 0, sliceCount = 0;
        uint64_t offset = 0, size = 0, stride = 0;
        bool texture = false;
        bool backBuffer = false;
        bool operator==(const Usage& other) const
        {
            return kind == other.kind && objectClass == other.objectClass && format == other.format &&
                   id == other.id && formatKey == other.formatKey && viewKind == other.viewKind &&
                   firstMip == other.firstMip && mipCount == other.mipCount &&
                   firstSlice == other.firstSlice && sliceCount == other.sliceCount &&
                   offset == other.offset && size == other.size && stride == other.stride &&
                   texture == other.texture && backBuffer == other.backBuffer;
        }
    };
    static inline const std::string kNoText;
    // What a pipeline view shows of a binding's list; the rest is only counted.
    static constexpr size_t kMaxKeptUsages = 256;
    // The first kMaxKeptUsages usages of a list as a draw saw them, and how many the list held: immutable,
    // and one piece for every draw and field that saw the same.
    struct KeptUsages
    {
        std::vector<Usage> usages;
        uint64_t count = 0;
        bool operator==(const KeptUsages& other) const
        {
            return count == other.count && usages == other.usages;
        }
    };
    // A field of a draw's record (render targets, root arguments, descriptor entries ...), named by the
    // library, with the usages of its list when the call was recorded.
    struct Binding
    {
        const std::string* field = &kNoText;
        std::shared_ptr<const KeptUsages> kept;
        bool operator==(const Binding& other) const { return field == other.field && kept == other.kept; }
    };
    struct DrawState
    {
        uint64_t pipeline = 0;
        std::vector<Binding> bindings;
        bool operator==(const DrawState& other) const
        {
            return pipeline == other.pipeline && bindings == other.bindings;
        }
    };
    // Draws and dispatches by the call index the library recorded them under; draws that saw the same
    // state share it. None is kept when keepDrawStates is off (a run that shows no draw).
    std::map<int64_t, std::shared_ptr<const DrawState>> drawStates;
    bool keepDrawStates = true;
    // After each recorded call: its index and how many trace lines there were then (none without lines).
    std::vector<std::pair<int64_t, size_t>> callEnds;

    // The numbers of the trace lines from the end of the last call before first up to the end of call last,
    // as [begin, end).
    std::pair<size_t, size_t> LineRangeOfCalls(int64_t first, int64_t last) const
    {
        size_t begin = 0, end = 0;
        for (const auto& [index, lineEnd] : callEnds)
        {
            if (index < first)
                begin = lineEnd;
            if (index <= last)
                end = lineEnd;
        }
        return end < begin ? std::pair<size_t, size_t>{0, 0} : std::pair{begin, end};
    }
    std::vector<std::string> LinesOfCalls(int64_t first, int64_t last) const
    {
        const auto [begin, end] = LineRangeOfCalls(first, last);
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                        lines.begin() + static_cast<std::ptrdiff_t>(end));
    }

    std::string Listing() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    // ---- host objects ----
    // What every handle holds: its label ("list12") as its kind and creation number, made only when shown,
    // so that the many handles a long frame makes each cost little.
    struct Handle
    {
        UsageGraphHost* host;
        const char* kind = "";
        uint64_t number = 0;
        const void* tag = nullptr; // which of the types below it is
        std::string Label() const { return kind + std::to_string(number); }
    };
    // A declared name's or kind's text, kept by what derives from it.
    struct TextHandle : Handle
    {
        std::string text;
    };
    struct Name final : UsageName, TextHandle
    {
        UsageName* Derive() override { return host->Log(Label() + ".Derive()", host->NewName(text)); }
    };
    struct Kind final : UsageKind, TextHandle
    {
        UsageKind* Derive(uint8_t v) override
        {
            return host->Log(Label() + ".Derive(" + std::to_string(v) + ")", host->NewKind(text));
        }
        UsageKind* WithFlags(uint32_t mask) override
        {
            return host->Log(Label() + ".WithFlags(" + Hex(mask) + ")", host->NewKind(text));
        }
    };
    struct Member final : UsageMember, Handle
    {
        void SetStructure(const void* s) override
        {
            host->Log(Label() + ".SetStructure(" + std::string(s ? "structure" : "null") + ")");
        }
        void SetLayout(const char* text) override { host->Log(Label() + ".SetLayout(\"" + text + "\")"); }
        void AddRegister(ShaderStage* stage, RegisterClass* cls, uint64_t reg) override
        {
            host->Log(Label() + ".AddRegister(" + host->Label(stage) + ", " + host->Label(cls) + ", " +
                      std::to_string(reg) + ")");
        }
    };
    struct List final : UsageList, Handle
    {
        std::vector<Usage> usages;
        std::vector<bool> present;
        uint64_t presentCount = 0;
        // Counts the changes, so that a draw that finds the list as the last draw saw it takes that draw's
        // piece without walking the list.
        uint64_t version = 0;
        std::shared_ptr<const KeptUsages> kept;
        uint64_t keptVersion = 0, keptMarks = 0;

        // Elements past this are not kept: the library never fills lists that long.
        static constexpr uint64_t kMaxElements = 1u << 16;
        void Put(uint64_t index, const Usage& usage)
        {
            if (index >= kMaxElements)
                return;
            if (index >= usages.size())
            {
                usages.resize(index + 1);
                present.resize(index + 1);
            }
            usages[index] = usage;
            presentCount += present[index] ? 0 : 1;
            present[index] = true;
            ++version;
        }
        void Clear() override
        {
            host->Trace([&] { return Label() + ".Clear()"; });
            usages.clear();
            present.clear();
            presentCount = 0;
            ++version;
        }
        void RemoveUsage(uint64_t index) override
        {
            host->Trace([&] { return Label() + ".RemoveUsage(" + std::to_string(index) + ")"; });
            if (index < present.size() && present[index])
            {
                present[index] = false;
                --presentCount;
                ++version;
            }
        }
        void AddTextureUsage(uint64_t index, UsageKind* kind, uint64_t second, const ObjectKey& object,
                             const TextureUsageRange& r) override
        {
            host->Trace(
                [&]
                {
                    return Label() + ".AddTextureUsage(" + std::to_string(index) + ", " + host->Label(kind) +
                           ", " + std::to_string(second) + ", " + host->Key(object) + ", {" +
                           FormatName(r.pixelFormat) + " " + std::to_string(r.viewKind) + " " +
                           std::to_string(r.firstMip) + " " + std::to_string(r.mipCount) + " " +
                           std::to_string(r.firstSlice) + " " + std::to_string(r.sliceCount) + "})";
                });
            Usage u = host->MakeUsage(kind, object);
            u.texture = true;
            u.format = host->FormatText(r.pixelFormat);
            u.viewKind = r.viewKind;
            u.firstMip = r.firstMip;
            u.mipCount = r.mipCount;
            u.firstSlice = r.firstSlice;
            u.sliceCount = r.sliceCount;
            Put(index, u);
        }
        void AddBufferUsage(uint64_t index, UsageKind* kind, uint64_t second, const ObjectKey& object,
                            const BufferUsageRange& r) override
        {
            host->Trace(
                [&]
                {
                    return Label() + ".AddBufferUsage(" + std::to_string(index) + ", " + host->Label(kind) +
                           ", " + std::to_string(second) + ", " + host->Key(object) + ", {" +
                           Hex(r.pixelFormat) + " " + std::to_string(r.offset) + " " +
                           std::to_string(r.size) + " " + std::to_string(r.stride) + " " +
                           std::to_string(r.reserved) + "})";
                });
            Usage u = host->MakeUsage(kind, object);
            u.formatKey = r.pixelFormat;
            u.offset = r.offset;
            u.size = r.size;
            u.stride = r.stride;
            Put(index, u);
        }
        void CopyFrom(uint64_t index, UsageList* source, uint64_t sourceIndex, uint64_t count) override
        {
            host->Trace(
                [&]
                {
                    return Label() + ".CopyFrom(" + std::to_string(index) + ", " + host->Label(source) +
                           ", " + std::to_string(sourceIndex) + ", " + std::to_string(count) + ")";
                });
            const List* from = host->Find<List>(source);
            if (!from || sourceIndex >= from->usages.size() || index >= kMaxElements)
                return;
            const uint64_t n = std::min({count, from->usages.size() - sourceIndex, kMaxElements - index});
            const std::vector<Usage> copied(from->usages.begin() + static_cast<std::ptrdiff_t>(sourceIndex),
                                            from->usages.begin() +
                                                static_cast<std::ptrdiff_t>(sourceIndex + n));
            const std::vector<bool> there(from->present.begin() + static_cast<std::ptrdiff_t>(sourceIndex),
                                          from->present.begin() +
                                              static_cast<std::ptrdiff_t>(sourceIndex + n));
            for (uint64_t i = 0; i < n; ++i)
                if (there[i])
                    Put(index + i, copied[i]);
        }
    };
    struct Node final : UsageNode, Handle
    {
        bool pipeline = false;
        uint64_t id = 0;
        void Link(UsageNode* shader) override { host->Log(Label() + ".Link(" + host->Label(shader) + ")"); }
        UsageMember* AddRegisterRange(RegisterClass* cls, uint32_t flags, uint64_t first, uint64_t last,
                                      const char* name) override
        {
            return host->Log(Label() + ".AddRegisterRange(" + host->Label(cls) + ", " + Hex(flags) + ", " +
                                 std::to_string(first) + ", " + std::to_string(last) + ", \"" + name + "\")",
                             host->New<Member>("member"));
        }
    };
    struct Holder final : InputLayoutHolder, Handle
    {
        void SetTopology(uint32_t t) override
        {
            host->Log(Label() + ".SetTopology(" + std::to_string(t) + ")");
        }
        void SetInputLayout(InputLayoutWriter* l) override
        {
            host->Log(Label() + ".SetInputLayout(" + host->Label(l) + ")");
        }
        void SetPositionLayout(InputLayoutWriter* l) override
        {
            host->Log(Label() + ".SetPositionLayout(" + host->Label(l) + ")");
        }
        void SetIndexedDraw(uint32_t c, uint32_t s, int32_t b) override
        {
            host->Log(Label() + ".SetIndexedDraw(" + std::to_string(c) + ", " + std::to_string(s) + ", " +
                      std::to_string(b) + ")");
        }
        void SetDraw(uint32_t c, uint32_t s) override
        {
            host->Log(Label() + ".SetDraw(" + std::to_string(c) + ", " + std::to_string(s) + ")");
        }
    };
    struct Record final : UsageRecord, Handle
    {
        const Node* parent = nullptr;
        std::vector<std::pair<const UsageName*, List*>> fields;
        void Keep(const UsageName* name, List* list)
        {
            for (auto& field : fields)
                if (field.first == name)
                {
                    field.second = list;
                    return;
                }
            fields.emplace_back(name, list);
        }
        void SetField(UsageName* name, UsageList* list) override
        {
            host->Log(Label() + ".SetField(" + host->Label(name) + ", " + host->Label(list) + ")");
            Keep(name, host->Find<List>(list));
        }
        UsageList* FieldList(UsageName* name) override
        {
            List* list =
                host->Log(Label() + ".FieldList(" + host->Label(name) + ")", host->New<List>("list"));
            Keep(name, list);
            return list;
        }
        UsageMember* AddMember(UsageName* name, bool written, uint64_t first, uint64_t last) override
        {
            return host->Log(Label() + ".AddMember(" + host->Label(name) + ", " +
                                 (written ? "written" : "read") + ", " + std::to_string(first) + ", " +
                                 Hex(last) + ")",
                             host->New<Member>("member"));
        }
        InputLayoutHolder* GetInputLayoutHolder() override
        {
            return host->Log(Label() + ".InputLayoutHolder()", host->New<Holder>("holder"));
        }
    };
    struct Class final : RegisterClass, Handle
    {
        void SetLabel(const char* text) override { host->Log(Label() + ".SetLabel(\"" + text + "\")"); }
    };
    struct Writer final : InputLayoutWriter, Handle
    {
        void AddElement(const VertexInputElement& e) override
        {
            host->Log(Label() + ".AddElement(" + std::to_string(e.inputSlot) + ", \"" +
                      (e.semanticName ? e.semanticName : "null") + "\", " + std::to_string(e.semanticIndex) +
                      ", " + (e.format ? Hex(e.format->Key()) : std::string("null")) + ", " +
                      std::to_string(e.alignedByteOffset) + ", " + std::to_string(e.slotClass) + ", " +
                      std::to_string(e.stepRate) + ")");
        }
    };
    struct Stage : Handle
    {
    };

    // ---- the interface ----
    UsageName* DeclareName(const char* t) override { return Log(Call("DeclareName", t), NewName(t)); }
    UsageKind* DeclareUsageKind(const char* t) override
    {
        return Log(Call("DeclareUsageKind", t), NewKind(t));
    }
    UsageName* DeclareObjectClass(const char* t) override
    {
        UsageName* name = Log(Call("DeclareObjectClass", t), NewName(t));
        if (std::string(t) == "R" || std::string(t) == "S")
            m_contentClasses.insert(name);
        return name;
    }

    ShaderStage* DeclareShaderStage(const char* t, uint64_t v) override
    {
        auto* stage = New<Stage>("stage");
        Log("DeclareShaderStage(\"" + std::string(t) + "\", " + std::to_string(v) + ") -> " + stage->Label());
        return reinterpret_cast<ShaderStage*>(stage);
    }
    RegisterClass* DeclareRegisterClass(const char* letter, UsageKind* kind) override
    {
        return Log("DeclareRegisterClass(\"" + std::string(letter) + "\", " + Label(kind) + ")",
                   New<Class>("class"));
    }
    uint64_t DeclareCodeFormat(const char* t) override
    {
        const uint64_t value = ++m_codeFormats;
        Log(Call("DeclareCodeFormat", t) + " -> " + std::to_string(value));
        return value;
    }
    UsageNode* CreateShaderNode(ShaderStage* stage) override
    {
        return Log("CreateShaderNode(" + Label(stage) + ")", New<Node>("node"));
    }
    UsageNode* CreatePipelineNode(uint64_t id) override
    {
        Node* node = Log("CreatePipelineNode(" + Hex(id) + ")", New<Node>("node"));
        node->pipeline = true;
        node->id = id;
        return node;
    }
    UsageRecord* CreateRecord(UsageNode* parent, uint64_t zero) override
    {
        Record* record =
            Log("CreateRecord(" + Label(parent) + ", " + std::to_string(zero) + ")", New<Record>("record"));
        record->parent = Find<Node>(parent);
        return record;
    }
    UsageList* CreateNode(uint8_t category) override
    {
        return Log("CreateNode(" + std::to_string(category) + ")", New<List>("list"));
    }
    InputLayoutWriter* CreateInputLayout() override
    {
        return Log("CreateInputLayout()", New<Writer>("layout"));
    }
    void OnCallRecorded(int64_t index, UsageRecord* record, Qor::ByteView& out) override
    {
        Trace([&] { return "OnCallRecorded(" + std::to_string(index) + ", " + Label(record) + ")"; });
        if (Tracing())
            callEnds.emplace_back(index, m_lineCount);
        if (const Record* r = Find<Record>(record); keepDrawStates && r && r->parent && r->parent->pipeline)
            drawStates[index] = Snapshot(*r);
        // A host may hand something back; the library must release it and read nothing.
        out = Qor::ByteView(std::make_shared<int>(0), nullptr, 0);
    }
    void SetProperty(const ObjectKey& object, const char* name, const PropertyValue& value) override
    {
        Trace(
            [&]
            {
                return "SetProperty(" + Key(object) + ", \"" + name + "\", " + std::to_string(value.kind) +
                       " " + std::to_string(value.value) +
                       (value.text ? " \"" + std::string(value.text) + "\"" : "") + ")";
            });
    }
    void AddImageData(const ObjectKey& object, uint32_t mip, uint32_t slice, const Qor::ByteView& data,
                      const ImageExtent& extent, uint64_t rowPitch) override
    {
        Trace(
            [&]
            {
                return "AddImageData(" + Key(object) + ", " + std::to_string(mip) + ", " +
                       std::to_string(slice) + ", " + std::to_string(data.Size()) + " bytes, " +
                       std::to_string(extent.width) + "x" + std::to_string(extent.height) + ", " +
                       std::to_string(rowPitch) + ")";
            });
    }
    void AddBufferData(const ObjectKey& object, uint64_t offset, const Qor::ByteView& data,
                       uint64_t batch) override
    {
        // Described blocks hold pointers of this process, so only their size is shown.
        Trace(
            [&]
            {
                const bool contents = m_contentClasses.count(object.objectClass) != 0;
                return "AddBufferData(" + Key(object) + ", " + std::to_string(offset) + ", " +
                       std::to_string(data.Size()) + " bytes" +
                       (contents ? " " + Bytes(data) : std::string()) + ", " + Hex(batch) + ")";
            });
    }
    void SetObjectName(const ObjectKey& object, const char* name) override
    {
        Trace([&] { return "SetObjectName(" + Key(object) + ", \"" + name + "\")"; });
    }
    void MarkBackBufferWritten(const ObjectKey& object) override
    {
        Log("MarkBackBufferWritten(" + Key(object) + ")");
        m_backBuffers.insert(object.id);
    }
    uint64_t NextUpdateBatch(uint32_t count, uint64_t zero) override
    {
        const uint64_t batch = ++m_batches;
        Trace(
            [&]
            {
                return "NextUpdateBatch(" + std::to_string(count) + ", " + std::to_string(zero) + ") -> " +
                       std::to_string(batch);
            });
        return batch;
    }

    // The bytes a view covers, in hex (at most 16 of them).
    static std::string Bytes(const Qor::ByteView& data)
    {
        std::string text = "[";
        for (uint64_t i = 0; i < data.Size() && i < 16; ++i)
        {
            char b[4];
            std::snprintf(b, sizeof b, "%02x", data.Begin()[i]);
            text += (i ? " " : "") + std::string(b);
        }
        return text + (data.Size() > 16 ? " ...]" : "]");
    }
    // A texture range's pixel format is a format object of this process: shown by its name.
    static std::string FormatName(uint64_t key)
    {
        return key ? reinterpret_cast<const Qor::PixelFormat*>(key)->Name() : "0x0";
    }
    static std::string Hex(uint64_t v)
    {
        char b[24];
        std::snprintf(b, sizeof b, "0x%" PRIx64, v);
        return b;
    }

    template <typename T> std::string Label(T* handle) const
    {
        if (!handle)
            return "null";
        const auto found = m_handles.find(static_cast<const void*>(handle));
        return found == m_handles.end() ? "unknown" : found->second->Label();
    }
    std::string Key(const ObjectKey& key) const
    {
        return "{" + Label(key.objectClass) + " " + Hex(key.id) + "}";
    }
    // The host's own object behind a handle it handed out, or null for one it did not.
    template <typename T, typename H> T* Find(H* handle) const
    {
        if (!handle)
            return nullptr;
        const auto found = m_handles.find(static_cast<const void*>(handle));
        return found == m_handles.end() || found->second->tag != Tag<T>() ? nullptr
                                                                          : static_cast<T*>(found->second);
    }
    // The text of a name or kind handle, kept by the handle for the host's life; empty for any other.
    template <typename H> const std::string* TextOf(H* handle) const
    {
        if (!handle)
            return &kNoText;
        const auto found = m_handles.find(static_cast<const void*>(handle));
        if (found == m_handles.end() ||
            (found->second->tag != Tag<Name>() && found->second->tag != Tag<Kind>()))
            return &kNoText;
        return &static_cast<const TextHandle*>(found->second)->text;
    }
    // A pixel format's name, made once for each format.
    const std::string* FormatText(uint64_t key)
    {
        auto found = m_formatNames.find(key);
        if (found == m_formatNames.end())
            found = m_formatNames.emplace(key, FormatName(key)).first;
        return &found->second;
    }
    Usage MakeUsage(UsageKind* kind, const ObjectKey& object) const
    {
        Usage u;
        u.kind = TextOf(kind);
        u.objectClass = TextOf(object.objectClass);
        u.id = object.id;
        return u;
    }
    // The draw's state as its record's lists hold them now. A list unchanged since a draw last took it
    // gives that draw's piece; pieces and states equal to one kept before are that one.
    std::shared_ptr<const DrawState> Snapshot(const Record& record)
    {
        DrawState state;
        state.pipeline = record.parent->id;
        state.bindings.reserve(record.fields.size());
        for (const auto& [name, list] : record.fields)
            state.bindings.push_back({TextOf(name), list ? Kept(*list) : EmptyKept()});
        size_t hash = Mix(0, state.pipeline);
        for (const Binding& binding : state.bindings)
            hash = Mix(Mix(hash, reinterpret_cast<uintptr_t>(binding.field)),
                       reinterpret_cast<uintptr_t>(binding.kept.get()));
        return Intern(m_drawStates, hash, std::move(state));
    }

    // A line made only when it goes somewhere.
    template <typename Make> void Trace(Make&& make)
    {
        if (Tracing())
            Emit(make());
    }

private:
    template <typename T> T* Log(const std::string& line, T* result)
    {
        if (Tracing())
            Emit(line + " -> " + Label(result));
        return result;
    }
    void Log(const std::string& line)
    {
        if (Tracing())
            Emit(line);
    }
    void Emit(std::string line)
    {
        ++m_lineCount;
        if (lineSink)
            lineSink(line);
        else
            lines.push_back(std::move(line));
    }
    static std::string Call(const char* op, const char* text)
    {
        return std::string(op) + "(\"" + text + "\")";
    }

    static size_t Mix(size_t hash, uint64_t value)
    {
        return hash ^ (std::hash<uint64_t>{}(value) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2));
    }
    // The piece equal to value among those kept, or value kept as a new one.
    template <typename T>
    static std::shared_ptr<const T> Intern(std::unordered_multimap<size_t, std::shared_ptr<const T>>& pieces,
                                           size_t hash, T&& value)
    {
        const auto [begin, end] = pieces.equal_range(hash);
        for (auto it = begin; it != end; ++it)
            if (*it->second == value)
                return it->second;
        auto piece = std::make_shared<const T>(std::move(value));
        pieces.emplace(hash, piece);
        return piece;
    }
    std::shared_ptr<const KeptUsages> EmptyKept()
    {
        if (!m_emptyKept)
            m_emptyKept = Intern(m_keptUsages, Mix(0, 0), KeptUsages{});
        return m_emptyKept;
    }
    // The list's first usages and its count as a draw sees them now; back buffers are marked as they
    // stand, so a mark since the list's last piece makes it again.
    std::shared_ptr<const KeptUsages> Kept(List& list)
    {
        if (list.kept && list.keptVersion == list.version && list.keptMarks == m_backBuffers.size())
            return list.kept;
        KeptUsages kept;
        kept.count = list.presentCount;
        kept.usages.reserve(std::min<uint64_t>(kept.count, kMaxKeptUsages));
        size_t hash = Mix(0, kept.count);
        for (size_t i = 0; i < list.usages.size() && kept.usages.size() < kMaxKeptUsages; ++i)
            if (list.present[i])
            {
                Usage u = list.usages[i];
                u.backBuffer = m_backBuffers.count(u.id) != 0;
                for (const uint64_t v :
                     {reinterpret_cast<uintptr_t>(u.kind), reinterpret_cast<uintptr_t>(u.objectClass),
                      reinterpret_cast<uintptr_t>(u.format), u.id, u.formatKey, u.viewKind, u.firstMip,
                      u.mipCount, u.firstSlice, u.sliceCount, u.offset, u.size, u.stride,
                      uint64_t{u.texture} | uint64_t{u.backBuffer} << 1})
                    hash = Mix(hash, v);
                kept.usages.push_back(u);
            }
        list.kept = Intern(m_keptUsages, hash, std::move(kept));
        list.keptVersion = list.version;
        list.keptMarks = m_backBuffers.size();
        return list.kept;
    }

    template <typename T> T* New(const char* kind)
    {
        T* raw = &std::get<std::deque<T>>(m_owned).emplace_back();
        raw->host = this;
        raw->kind = kind;
        raw->number = ++m_count;
        raw->tag = Tag<T>();
        const void* address = raw;
        if constexpr (std::is_base_of_v<UsageName, T>)
            address = static_cast<UsageName*>(raw);
        else if constexpr (std::is_base_of_v<UsageKind, T>)
            address = static_cast<UsageKind*>(raw);
        else if constexpr (std::is_base_of_v<UsageMember, T>)
            address = static_cast<UsageMember*>(raw);
        else if constexpr (std::is_base_of_v<UsageList, T>)
            address = static_cast<UsageList*>(raw);
        else if constexpr (std::is_base_of_v<UsageNode, T>)
            address = static_cast<UsageNode*>(raw);
        else if constexpr (std::is_base_of_v<UsageRecord, T>)
            address = static_cast<UsageRecord*>(raw);
        else if constexpr (std::is_base_of_v<InputLayoutHolder, T>)
            address = static_cast<InputLayoutHolder*>(raw);
        else if constexpr (std::is_base_of_v<RegisterClass, T>)
            address = static_cast<RegisterClass*>(raw);
        else if constexpr (std::is_base_of_v<InputLayoutWriter, T>)
            address = static_cast<InputLayoutWriter*>(raw);
        m_handles.emplace(address, static_cast<Handle*>(raw));
        return raw;
    }
    template <typename T> static const void* Tag()
    {
        static const char tag = 0;
        return &tag;
    }
    Name* NewName(std::string text)
    {
        Name* name = New<Name>("name");
        name->text = std::move(text);
        return name;
    }
    Kind* NewKind(std::string text)
    {
        Kind* kind = New<Kind>("kind");
        kind->text = std::move(text);
        return kind;
    }

    std::unordered_map<const void*, Handle*> m_handles;
    std::unordered_set<const UsageName*> m_contentClasses;
    std::unordered_set<uint64_t> m_backBuffers;
    std::unordered_map<uint64_t, std::string> m_formatNames;
    std::unordered_multimap<size_t, std::shared_ptr<const KeptUsages>> m_keptUsages;
    std::unordered_multimap<size_t, std::shared_ptr<const DrawState>> m_drawStates;
    std::shared_ptr<const KeptUsages> m_emptyKept;
    // Every handle for the host's life, each kind in blocks of its own (a deque never moves what it holds).
    std::tuple<std::deque<Name>, std::deque<Kind>, std::deque<Member>, std::deque<List>, std::deque<Node>,
               std::deque<Holder>, std::deque<Record>, std::deque<Class>, std::deque<Writer>,
               std::deque<Stage>>
        m_owned;
    uint64_t m_count = 0;
    uint64_t m_codeFormats = 0;
    uint64_t m_batches = 0;
    size_t m_lineCount = 0; // every line made, kept or handed on
};

} // namespace inspector
