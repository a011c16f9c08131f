// The host's usage-graph interface and the host objects it hands out; virtual slot order is the contract.
#pragma once

#include <cstdint>

#include "vastel/DataView.h"

namespace Qor
{
class PixelFormat;
}

namespace vastel
{

// The library calls a host only on the thread that made the frame file (the vocabulary) or that opens it and
// builds its regions (the replay), never on a thread of its own; a host object given to frame files on
// several threads is called from those threads at once.
// Every handle below is created and owned by the host; the library keeps raw pointers, passes them back
// unchanged and never releases them. Texts are UTF-8 and valid only during the call. Slots the library
// never calls are kept as do-nothing placeholders so that the operations keep their positions.

class UsageMember;
class UsageList;
class UsageNode;
class InputLayoutWriter;

// One element of a vertex input layout: where it is read from, what it is called and how it is stored.
struct VertexInputElement
{
    uint32_t inputSlot = 0;
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    const Qor::PixelFormat* format = nullptr;
    uint32_t alignedByteOffset = 0;
    uint32_t slotClass = 0; // 0 per vertex, 1 per instance
    uint32_t stepRate = 0;
};

// Opaque handle of a declared shader stage.
struct ShaderStage;

class UsageName
{
public:
    virtual UsageName* Derive() = 0; // 0

protected:
    ~UsageName() = default;
};

// The bits of a usage kind's flag mask (UsageKind::WithFlags), as the host reads them.
enum UsageKindFlag : uint32_t
{
    kUsageKindWritten = 1u << 0,      // the kind writes its resource (a copy's destination, an output view)
    kUsageKindBoundOutput = 1u << 1,  // an output bound to the pipeline (together with the next bit)
    kUsageKindOutputView = 1u << 2,   // written through a view
    kUsageKindRenderTarget = 1u << 6, // a render target
};
// The mask of the output views (unordered-access, render-target and depth-stencil).
inline constexpr uint32_t kUsageKindOutputFlags =
    kUsageKindWritten | kUsageKindBoundOutput | kUsageKindOutputView;

// The variants of UsageKind::Derive.
enum UsageKindVariant : uint8_t
{
    kUsageKindDataBlock = 1,        // the data blocks of static samplers and of heap descriptors
    kUsageKindStateDescription = 2, // a pipeline-state or root-signature description
};

// The categories of UsageList, chosen when a list is created (IUsageGraphBuilder::CreateNode).
enum UsageListCategory : uint8_t
{
    kUsageListBindings = 0, // root descriptors, heaps, a root signature's or a state's bindings
    kUsageListRenderTargets = 1,
    kUsageListDepthStencil = 2,
    kUsageListClearRenderTarget = 5,
    kUsageListClearDepthStencil = 6,
    kUsageListClearUnorderedAccess = 7,
    kUsageListCopyToBackBuffer = 8,
    kUsageListCommands = 9,
    kUsageListVertexBuffers = 10,
    kUsageListIndexBuffer = 11,
};

class UsageKind
{
public:
    virtual UsageKind* Derive(uint8_t variant) = 0; // 0
    virtual void _Slot1() {}
    virtual void _Slot2() {}
    virtual void _Slot3() {}
    virtual UsageKind* WithFlags(uint32_t mask) = 0; // 4

protected:
    ~UsageKind() = default;
};

// A declared object class and an id in it: which object a usage, a content or a name belongs to.
struct ObjectKey
{
    UsageName* objectClass = nullptr;
    uint64_t id = 0;
};

struct PropertyValue
{
    uint32_t kind = 0; // 3: a count
    uint32_t value = 0;
    uint64_t words[2] = {};
    const char* text = nullptr;
};

struct ImageExtent
{
    uint32_t width = 0;
    uint32_t height = 0;
};

// {pixel format key, view kind (0 plain or array, 1 volume, 2 cube, 3 multisampled), first mip, mip count,
// first slice, slice count}.
struct TextureUsageRange
{
    uint64_t pixelFormat = 0;
    uint64_t viewKind = 0;
    uint64_t firstMip = 0;
    uint64_t mipCount = 0;
    uint64_t firstSlice = 0;
    uint64_t sliceCount = 0;
};

// {pixel format key of an index buffer or 0, byte offset, byte size, stride or 0, 0}.
struct BufferUsageRange
{
    uint64_t pixelFormat = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t stride = 0;
    uint64_t reserved = 0;
};

class InputLayoutHolder
{
public:
    virtual void SetTopology(uint32_t topology) = 0;                                     // 0
    virtual void SetInputLayout(InputLayoutWriter* layout) = 0;                          // 1
    virtual void SetPositionLayout(InputLayoutWriter* layout) = 0;                       // 2
    virtual void SetIndexedDraw(uint32_t count, uint32_t start, int32_t baseVertex) = 0; // 3
    virtual void SetDraw(uint32_t count, uint32_t start) = 0;                            // 4

protected:
    ~InputLayoutHolder() = default;
};

class UsageRecord
{
public:
    virtual void SetField(UsageName* name, UsageList* list) = 0;                                      // 0
    virtual UsageList* FieldList(UsageName* name) = 0;                                                // 1
    virtual UsageMember* AddMember(UsageName* name, bool written, uint64_t first, uint64_t last) = 0; // 2
    virtual void _Slot3() {}
    virtual InputLayoutHolder* GetInputLayoutHolder() = 0; // 4

protected:
    ~UsageRecord() = default;
};

class RegisterClass
{
public:
    virtual void SetLabel(const char* text) = 0; // 0

protected:
    ~RegisterClass() = default;
};

class UsageMember
{
public:
    // 0: the library's description of the member's structure, opaque to the host; null for none.
    virtual void SetStructure(const void* structure) = 0;
    virtual void SetLayout(const char* text) = 0; // 1
    virtual void _Slot2() {}
    virtual void _Slot3() {}
    virtual void AddRegister(ShaderStage* stage, RegisterClass* registerClass, uint64_t reg) = 0; // 4

protected:
    ~UsageMember() = default;
};

class UsageList
{
public:
    virtual void Clear() = 0;                     // 0
    virtual void RemoveUsage(uint64_t index) = 0; // 1
    virtual void AddTextureUsage(uint64_t index, UsageKind* kind, uint64_t second, const ObjectKey& object,
                                 const TextureUsageRange& range) = 0; // 2
    virtual void AddBufferUsage(uint64_t index, UsageKind* kind, uint64_t second, const ObjectKey& object,
                                const BufferUsageRange& range) = 0;                                     // 3
    virtual void CopyFrom(uint64_t index, UsageList* source, uint64_t sourceIndex, uint64_t count) = 0; // 4

protected:
    ~UsageList() = default;
};

class UsageNode
{
public:
    virtual void Link(UsageNode* shader) = 0; // 0
    virtual UsageMember* AddRegisterRange(RegisterClass* registerClass, uint32_t flags, uint64_t first,
                                          uint64_t last, const char* name) = 0; // 1

protected:
    ~UsageNode() = default;
};

class InputLayoutWriter
{
public:
    virtual void AddElement(const VertexInputElement& element) = 0; // 0

protected:
    ~InputLayoutWriter() = default;
};

// Implemented by the host and given to the frame file as a shared pointer; null means no graph.
class IUsageGraphBuilder
{
public:
    virtual UsageName* DeclareName(const char* text) = 0;                          // 0
    virtual UsageKind* DeclareUsageKind(const char* text) = 0;                     // 1
    virtual UsageName* DeclareObjectClass(const char* text) = 0;                   // 2
    virtual ShaderStage* DeclareShaderStage(const char* text, uint64_t value) = 0; // 3
    virtual void _Slot4() {}
    virtual void _Slot5() {}
    virtual void _Slot6() {}
    virtual void _Slot7() {}
    virtual void _Slot8() {}
    virtual RegisterClass* DeclareRegisterClass(const char* letter, UsageKind* kind) = 0; // 9
    virtual uint64_t DeclareCodeFormat(const char* text) = 0;                             // 10
    virtual UsageNode* CreateShaderNode(ShaderStage* stage) = 0;                          // 11
    virtual UsageNode* CreatePipelineNode(uint64_t objectId) = 0;                         // 12
    virtual UsageRecord* CreateRecord(UsageNode* parent, uint64_t zero) = 0;              // 13
    virtual UsageList* CreateNode(uint8_t category) = 0;                                  // 14
    virtual InputLayoutWriter* CreateInputLayout() = 0;                                   // 15
    // The view is the host's to fill; the library releases whatever owner it set and reads nothing.
    virtual void OnCallRecorded(int64_t callIndex, UsageRecord* record, Qor::ByteView& out) = 0;         // 16
    virtual void SetProperty(const ObjectKey& object, const char* name, const PropertyValue& value) = 0; // 17
    virtual void AddImageData(const ObjectKey& object, uint32_t mip, uint32_t slice,
                              const Qor::ByteView& data, const ImageExtent& extent,
                              uint64_t rowPitch) = 0; // 18
    virtual void AddBufferData(const ObjectKey& object, uint64_t offset, const Qor::ByteView& data,
                               uint64_t batch) = 0;                            // 19
    virtual void SetObjectName(const ObjectKey& object, const char* name) = 0; // 20
    virtual void MarkBackBufferWritten(const ObjectKey& object) = 0;           // 21
    virtual uint64_t NextUpdateBatch(uint32_t count, uint64_t zero) = 0;       // 22

    virtual ~IUsageGraphBuilder() = default;
};

} // namespace vastel
