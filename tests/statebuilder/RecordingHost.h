// A usage-graph host for the tests: every call it receives becomes one line of text.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <string>
#include <vector>

#include "vastel/IUsageGraphBuilder.h"
#include "vastel/PixelFormat.h"

namespace statebuilder_test
{

using namespace vastel;

// Handles are named by kind and creation number ("kind3", "list12"), so a listing shows which handle
// each call was made on.
class RecordingHost final : public IUsageGraphBuilder
{
public:
    std::vector<std::string> lines;

    std::string Listing() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    // ---- host objects ----
    struct Handle
    {
        RecordingHost* host;
        std::string label;
    };
    struct Name final : UsageName, Handle
    {
        using Handle::Handle;
        UsageName* Derive() override { return host->Log(label + ".Derive()", host->NewName()); }
    };
    struct Kind final : UsageKind, Handle
    {
        using Handle::Handle;
        UsageKind* Derive(uint8_t v) override
        {
            return host->Log(label + ".Derive(" + std::to_string(v) + ")", host->NewKind());
        }
        UsageKind* WithFlags(uint32_t mask) override
        {
            return host->Log(label + ".WithFlags(" + Hex(mask) + ")", host->NewKind());
        }
    };
    struct Member final : UsageMember, Handle
    {
        using Handle::Handle;
        void SetStructure(const void* s) override
        {
            host->Log(label + ".SetStructure(" + std::string(s ? "structure" : "null") + ")");
        }
        void SetLayout(const char* text) override { host->Log(label + ".SetLayout(\"" + text + "\")"); }
        void AddRegister(ShaderStage* stage, RegisterClass* cls, uint64_t reg) override
        {
            host->Log(label + ".AddRegister(" + host->Label(stage) + ", " + host->Label(cls) + ", " +
                      std::to_string(reg) + ")");
        }
    };
    struct List final : UsageList, Handle
    {
        using Handle::Handle;
        void Clear() override { host->Log(label + ".Clear()"); }
        void RemoveUsage(uint64_t index) override
        {
            host->Log(label + ".RemoveUsage(" + std::to_string(index) + ")");
        }
        void AddTextureUsage(uint64_t index, UsageKind* kind, uint64_t second, const ObjectKey& object,
                             const TextureUsageRange& r) override
        {
            host->Log(label + ".AddTextureUsage(" + std::to_string(index) + ", " + host->Label(kind) + ", " +
                      std::to_string(second) + ", " + host->Key(object) + ", {" + FormatName(r.pixelFormat) +
                      " " + std::to_string(r.viewKind) + " " + std::to_string(r.firstMip) + " " +
                      std::to_string(r.mipCount) + " " + std::to_string(r.firstSlice) + " " +
                      std::to_string(r.sliceCount) + "})");
        }
        void AddBufferUsage(uint64_t index, UsageKind* kind, uint64_t second, const ObjectKey& object,
                            const BufferUsageRange& r) override
        {
            host->Log(label + ".AddBufferUsage(" + std::to_string(index) + ", " + host->Label(kind) + ", " +
                      std::to_string(second) + ", " + host->Key(object) + ", {" + Hex(r.pixelFormat) + " " +
                      std::to_string(r.offset) + " " + std::to_string(r.size) + " " +
                      std::to_string(r.stride) + " " + std::to_string(r.reserved) + "})");
        }
        void CopyFrom(uint64_t index, UsageList* source, uint64_t sourceIndex, uint64_t count) override
        {
            host->Log(label + ".CopyFrom(" + std::to_string(index) + ", " + host->Label(source) + ", " +
                      std::to_string(sourceIndex) + ", " + std::to_string(count) + ")");
        }
    };
    struct Node final : UsageNode, Handle
    {
        using Handle::Handle;
        void Link(UsageNode* shader) override { host->Log(label + ".Link(" + host->Label(shader) + ")"); }
        UsageMember* AddRegisterRange(RegisterClass* cls, uint32_t flags, uint64_t first, uint64_t last,
                                      const char* name) override
        {
            return host->Log(label + ".AddRegisterRange(" + host->Label(cls) + ", " + Hex(flags) + ", " +
                                 std::to_string(first) + ", " + std::to_string(last) + ", \"" + name + "\")",
                             host->New<Member>("member"));
        }
    };
    struct Holder final : InputLayoutHolder, Handle
    {
        using Handle::Handle;
        void SetTopology(uint32_t t) override
        {
            host->Log(label + ".SetTopology(" + std::to_string(t) + ")");
        }
        void SetInputLayout(InputLayoutWriter* l) override
        {
            host->Log(label + ".SetInputLayout(" + host->Label(l) + ")");
        }
        void SetPositionLayout(InputLayoutWriter* l) override
        {
            host->Log(label + ".SetPositionLayout(" + host->Label(l) + ")");
        }
        void SetIndexedDraw(uint32_t c, uint32_t s, int32_t b) override
        {
            host->Log(label + ".SetIndexedDraw(" + std::to_string(c) + ", " + std::to_string(s) + ", " +
                      std::to_string(b) + ")");
        }
        void SetDraw(uint32_t c, uint32_t s) override
        {
            host->Log(label + ".SetDraw(" + std::to_string(c) + ", " + std::to_string(s) + ")");
        }
    };
    struct Record final : UsageRecord, Handle
    {
        using Handle::Handle;
        void SetField(UsageName* name, UsageList* list) override
        {
            host->Log(label + ".SetField(" + host->Label(name) + ", " + host->Label(list) + ")");
        }
        UsageList* FieldList(UsageName* name) override
        {
            return host->Log(label + ".FieldList(" + host->Label(name) + ")", host->New<List>("list"));
        }
        UsageMember* AddMember(UsageName* name, bool written, uint64_t first, uint64_t last) override
        {
            return host->Log(label + ".AddMember(" + host->Label(name) + ", " +
                                 (written ? "written" : "read") + ", " + std::to_string(first) + ", " +
                                 Hex(last) + ")",
                             host->New<Member>("member"));
        }
        InputLayoutHolder* GetInputLayoutHolder() override
        {
            return host->Log(label + ".InputLayoutHolder()", host->New<Holder>("holder"));
        }
    };
    struct Class final : RegisterClass, Handle
    {
        using Handle::Handle;
        void SetLabel(const char* text) override { host->Log(label + ".SetLabel(\"" + text + "\")"); }
    };
    struct Writer final : InputLayoutWriter, Handle
    {
        using Handle::Handle;
        void AddElement(const VertexInputElement& e) override
        {
            host->Log(label + ".AddElement(" + std::to_string(e.inputSlot) + ", \"" +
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
    UsageName* DeclareName(const char* t) override { return Log(Call("DeclareName", t), NewName()); }
    UsageKind* DeclareUsageKind(const char* t) override
    {
        return Log(Call("DeclareUsageKind", t), NewKind());
    }
    UsageName* DeclareObjectClass(const char* t) override
    {
        UsageName* name = Log(Call("DeclareObjectClass", t), NewName());
        if (std::string(t) == "R" || std::string(t) == "S")
            m_contentClasses.insert(name);
        return name;
    }

    ShaderStage* DeclareShaderStage(const char* t, uint64_t v) override
    {
        auto* stage = New<Stage>("stage");
        Log("DeclareShaderStage(\"" + std::string(t) + "\", " + std::to_string(v) + ") -> " + stage->label);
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
        lines.push_back(Call("DeclareCodeFormat", t) + " -> " + std::to_string(value));
        return value;
    }
    UsageNode* CreateShaderNode(ShaderStage* stage) override
    {
        return Log("CreateShaderNode(" + Label(stage) + ")", New<Node>("node"));
    }
    UsageNode* CreatePipelineNode(uint64_t id) override
    {
        return Log("CreatePipelineNode(" + Hex(id) + ")", New<Node>("node"));
    }
    UsageRecord* CreateRecord(UsageNode* parent, uint64_t zero) override
    {
        return Log("CreateRecord(" + Label(parent) + ", " + std::to_string(zero) + ")",
                   New<Record>("record"));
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
        Log("OnCallRecorded(" + std::to_string(index) + ", " + Label(record) + ")");
        // A host may hand something back; the library must release it and read nothing.
        out = Qor::ByteView(std::make_shared<int>(0), nullptr, 0);
    }
    void SetProperty(const ObjectKey& object, const char* name, const PropertyValue& value) override
    {
        Log("SetProperty(" + Key(object) + ", \"" + name + "\", " + std::to_string(value.kind) + " " +
            std::to_string(value.value) + (value.text ? " \"" + std::string(value.text) + "\"" : "") + ")");
    }
    void AddImageData(const ObjectKey& object, uint32_t mip, uint32_t slice, const Qor::ByteView& data,
                      const ImageExtent& extent, uint64_t rowPitch) override
    {
        Log("AddImageData(" + Key(object) + ", " + std::to_string(mip) + ", " + std::to_string(slice) + ", " +
            std::to_string(data.Size()) + " bytes, " + std::to_string(extent.width) + "x" +
            std::to_string(extent.height) + ", " + std::to_string(rowPitch) + ")");
    }
    void AddBufferData(const ObjectKey& object, uint64_t offset, const Qor::ByteView& data,
                       uint64_t batch) override
    {
        // Described blocks hold pointers of this process, so only their size is shown.
        const bool contents = m_contentClasses.count(object.objectClass) != 0;
        Log("AddBufferData(" + Key(object) + ", " + std::to_string(offset) + ", " +
            std::to_string(data.Size()) + " bytes" + (contents ? " " + Bytes(data) : std::string()) + ", " +
            Hex(batch) + ")");
    }
    void SetObjectName(const ObjectKey& object, const char* name) override
    {
        Log("SetObjectName(" + Key(object) + ", \"" + name + "\")");
    }
    void MarkBackBufferWritten(const ObjectKey& object) override
    {
        Log("MarkBackBufferWritten(" + Key(object) + ")");
    }
    uint64_t NextUpdateBatch(uint32_t count, uint64_t zero) override
    {
        const uint64_t batch = ++m_batches;
        lines.push_back("NextUpdateBatch(" + std::to_string(count) + ", " + std::to_string(zero) + ") -> " +
                        std::to_string(batch));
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
        return found == m_handles.end() ? "unknown" : found->second->label;
    }
    std::string Key(const ObjectKey& key) const
    {
        return "{" + Label(key.objectClass) + " " + Hex(key.id) + "}";
    }

private:
    template <typename T> T* Log(const std::string& line, T* result)
    {
        lines.push_back(line + " -> " + Label(result));
        return result;
    }
    void Log(const std::string& line) { lines.push_back(line); }
    static std::string Call(const char* op, const char* text)
    {
        return std::string(op) + "(\"" + text + "\")";
    }

    template <typename T> T* New(const char* kind)
    {
        auto object = std::make_unique<T>();
        object->host = this;
        object->label = kind + std::to_string(++m_count);
        T* raw = object.get();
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
        m_owned.push_back(
            std::shared_ptr<void>(object.release(), [](void* p) { delete static_cast<T*>(p); }));
        return raw;
    }
    Name* NewName() { return New<Name>("name"); }
    Kind* NewKind() { return New<Kind>("kind"); }

    std::unordered_map<const void*, Handle*> m_handles;
    std::unordered_set<const UsageName*> m_contentClasses;
    std::vector<std::shared_ptr<void>> m_owned;
    uint64_t m_count = 0;
    uint64_t m_codeFormats = 0;
    uint64_t m_batches = 0;
};

} // namespace statebuilder_test
