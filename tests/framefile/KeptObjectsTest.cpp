// Objects a host keeps from a frame file: every answer the same after the frame file closes, heaps read
// through either form of their map on other threads while the regions are queried, and a kept resource
// version that holds no other version's contents once its frame file is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CallNames.h"
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "EightBuffersFrame.h"
#include "StateBuilderTestSupport.h"
#include "capture/SharedFile.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "objects/ResourceContentsCache.h"
#include "runtime/platform/ReadOnlyFile.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3D12CommandSignature.h"
#include "vastel/D3D12DescriptorHeap.h"
#include "vastel/D3D12PipelineState.h"
#include "vastel/D3D12RootSignature.h"
#include "vastel/D3D12StateObject.h"

namespace
{

using namespace vastel;

// Two buffers of eight bytes, 0x20 and 0x21, each given two bytes by one submission; two command
// signatures, one of two arguments; a heap 0x82 with an SRV of 0x20 and a UAV of 0x21, whose clear on the
// list 0x30 is the frame's one erg. Before it the list sets its compute and graphics tables on heap 0x82
// and then binds heap 0x83 in its place, as a pass does that keeps its compute tables across a graphics
// one.
constexpr const char* kWrittenFrame = R"(api D3D12
pre-frame-1
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x20
  _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 8 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x21
  _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 8 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x60 _pdesc { _bytestride: 20
  _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW } } } }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x61 _pdesc { _bytestride: 36
  _numargumentdescs: 2 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW } _slot: 3 }
  _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED } } } }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x82
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 8 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x3000 _gpu_descriptor_handle_for_heap_start_ptr: 0x8000000000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x20 _destdescriptor { _absolute: 0x3000 }
  _pdesc { _format { safe: DXGI_FORMAT_R32_TYPELESS } _viewdimension { safe: D3D12_SRV_DIMENSION_BUFFER } _shader4componentmapping: 5768
    _buffer { _numelements: 2 _flags { safe: D3D12_BUFFER_SRV_FLAG_RAW } } } }
call ID3D12Device::CreateUnorderedAccessView { _self: 1 _presource: 0x21 _destdescriptor { _absolute: 0x3020 }
  _pdesc { _format { safe: DXGI_FORMAT_R32_TYPELESS } _viewdimension { safe: D3D12_UAV_DIMENSION_BUFFER }
    _buffer { _numelements: 2 _flags { safe: D3D12_BUFFER_UAV_FLAG_RAW } } } }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x83
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 4 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x5000 _gpu_descriptor_handle_for_heap_start_ptr: 0x9000000000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x50 _numrootparameters: 1
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL }
    _descriptortable { _numdescriptorranges: 1
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: 2 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0 } } } }
initial-state { resource: 0x20 offset: 0 size: 8 initial_state: 0 state: 0 }
initial-data hex "00 11 22 33 44 55 66 77"
initial-state { resource: 0x21 offset: 0 size: 8 initial_state: 0 state: 0 }
initial-data hex "80 91 a2 b3 c4 d5 e6 f7"
payload back-buffer 0
call ID3D12GraphicsCommandList::SetDescriptorHeaps { _self: 0x30 _numdescriptorheaps: 1 _ppdescriptorheaps: [0x82] }
call ID3D12GraphicsCommandList::SetComputeRootSignature { _self: 0x30 _prootsignature: 0x50 }
call ID3D12GraphicsCommandList::SetComputeRootDescriptorTable { _self: 0x30 _rootparameterindex: 0 _basedescriptor { _absolute: 0x8000000000 } }
call ID3D12GraphicsCommandList::SetGraphicsRootSignature { _self: 0x30 _prootsignature: 0x50 }
call ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable { _self: 0x30 _rootparameterindex: 0 _basedescriptor { _absolute: 0x8000000020 } }
call ID3D12GraphicsCommandList::SetDescriptorHeaps { _self: 0x30 _numdescriptorheaps: 1 _ppdescriptorheaps: [0x83] }
call ID3D12GraphicsCommandList::ClearUnorderedAccessViewFloat { _self: 0x30
  _viewcpuhandle { _resource: 0x82 _offset: 32 } _presource: 0x21 }
call ID3D12GraphicsCommandList::Close { _self: 0x30 }
call ID3D12CommandQueue::ExecuteCommandLists { _self: 2 _numcommandlists: 1 _ppcommandlists: 0x30
  _updates { resource: 0x20 offset: 4 size: 2 inside_offset: 0 }
  _updates { resource: 0x21 offset: 6 size: 2 inside_offset: 2 }
}
end
)";

// The sample, the real program's capture, and the written frame above (by its description).
struct Capture
{
    const char* name;
    const char* path; // null: written from kWrittenFrame
};
constexpr Capture kCaptures[] = {
    {"sample", VASTEL_SAMPLE_CAPTURE},
    {"triangle", VASTEL_TRIANGLE_CAPTURE},
    {"written", nullptr},
};

// A capture opened in full, written first when it is the written frame.
class Opened
{
public:
    explicit Opened(const Capture& capture)
    {
        std::string path = capture.path ? capture.path : "";
        if (!capture.path)
        {
            vastel::capture_writer::Options options;
            options.resolve_call = vastel::capture_writer::CatalogueResolver();
            path = m_dir.File("written.capture");
            EXPECT_EQ(vastel::capture_writer::WriteCapture(kWrittenFrame, path, options), "");
        }
        status = frame->Open(path, true, false);
    }

    int status = -1;
    std::unique_ptr<DXFrameFile> frame = std::make_unique<DXFrameFile>(nullptr);

private:
    capture_test::ScratchDir m_dir;
};

template <typename T> void Append(std::ostream& out, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    char text[4];
    for (const unsigned char byte : bytes)
    {
        std::snprintf(text, sizeof text, "%02x", byte);
        out << text;
    }
    out << ' ';
}

template <typename T> void AppendArray(std::ostream& out, const T* values, size_t count)
{
    out << '[';
    for (size_t i = 0; values && i < count; ++i)
        Append(out, values[i]);
    out << "] ";
}

void AppendDescriptor(std::ostream& out, const D3DDescriptor& descriptor)
{
    out << "  descriptor " << uint32_t(descriptor.DescriptorType()) << " resource " << descriptor.Resource()
        << " handle " << descriptor.CPUHandleAddress() << " call " << descriptor.CreationCallIndex() << ' ';
    if (const auto* srv = dynamic_cast<const D3D12DescriptorSRV*>(&descriptor))
        AppendArray(out, srv->Desc(), 1);
    else if (const auto* uav = dynamic_cast<const D3D12DescriptorUAV*>(&descriptor))
        AppendArray(out, uav->Desc(), 1);
    else if (const auto* cbv = dynamic_cast<const D3D12DescriptorCBV*>(&descriptor))
    {
        out << "offset " << cbv->Offset() << ' ';
        AppendArray(out, cbv->Desc(), 1);
    }
    else if (const auto* sampler = dynamic_cast<const D3D12DescriptorSampler*>(&descriptor))
        AppendArray(out, sampler->Desc(), 1);
    else if (const auto* rtv = dynamic_cast<const D3DDescriptorRTV*>(&descriptor))
        AppendArray(out, rtv->Desc(), 1);
    else if (const auto* dsv = dynamic_cast<const D3DDescriptorDSV*>(&descriptor))
    {
        out << "from args " << dsv->IsDescInitFromArgs() << ' ';
        Append(out, dsv->Desc());
    }
    out << '\n';
}

void AppendHeap(std::ostream& out, const D3D12DescriptorHeap& heap)
{
    out << "heap type " << heap.HeapType() << " count " << heap.NumDescriptors() << " cpu "
        << heap.CPUStartAddress() << ".." << heap.CPUEndAddress() << " gpu " << heap.GPUStartAddress() << ".."
        << heap.GPUEndAddress() << " increment " << heap.HandleIncrementSize() << " descriptors "
        << heap.DescriptorCount() << '\n';
    const auto& map = heap.CPUDescriptors();
    std::map<uint64_t, const D3DDescriptor*> sorted;
    for (const auto& [handle, descriptor] : map)
        sorted.emplace(handle, descriptor.get());
    for (const auto& [handle, descriptor] : sorted)
    {
        const auto* found = heap.FindDescriptor(handle);
        out << " at " << handle << " found " << (found && found->get() == descriptor) << '\n';
        if (descriptor)
            AppendDescriptor(out, *descriptor);
    }
}

void AppendResource(std::ostream& out, const D3DResource& resource)
{
    out << "resource kind " << uint32_t(resource.ResourceType()) << " state " << resource.ResourceState()
        << " dynamic " << resource.Dynamic() << " size " << resource.DataSize() << " updates "
        << resource.UpdateCount() << ' ';
    Append(out, resource.Desc());
    const Qor::ByteView data = resource.Data();
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t* byte = data.Begin(); byte != data.End(); ++byte)
        hash = (hash ^ *byte) * 1099511628211ull;
    out << "contents " << data.Size() << " hash " << hash << ' ';
    if (const auto* committed = dynamic_cast<const D3D12CommittedResource*>(&resource))
        Append(out, committed->HeapProperties());
    if (const auto* placed = dynamic_cast<const D3D12PlacedResource*>(&resource))
        out << "heap " << placed->Heap();
    out << '\n';
}

void AppendRootSignature(std::ostream& out, const D3D12RootSignature& signature)
{
    const d3d_utilities::RootSignatureDesc& desc = signature.Description();
    out << "root signature flags " << desc.Flags() << " device " << signature.Device() << '\n';
    for (const auto& parameter : desc.Parameters())
    {
        out << " parameter " << parameter.ParameterType << ' ';
        AppendArray(out, parameter.Ranges.data(), parameter.Ranges.size());
        Append(out, parameter.Constants);
        Append(out, parameter.Descriptor);
        out << parameter.ShaderVisibility << '\n';
    }
    AppendArray(out, desc.StaticSamplers().data(), desc.StaticSamplers().size());
    for (const D3D12_ROOT_PARAMETER& native : desc.NativeParameters())
    {
        out << "\n native " << native.ParameterType << ' ';
        if (native.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            AppendArray(out, native.DescriptorTable.pDescriptorRanges,
                        native.DescriptorTable.NumDescriptorRanges);
    }
    out << '\n';
}

template <typename T> const T* As(const Qor::CVariantSimpleFlavor& value)
{
    return value.Is<std::shared_ptr<T>>() ? value.Get<std::shared_ptr<T>>().get() : nullptr;
}

const D3DResource* AsResource(const Qor::CVariantSimpleFlavor& value)
{
    if (const D3DResource* committed = As<D3D12CommittedResource>(value))
        return committed;
    if (const D3DResource* placed = As<D3D12PlacedResource>(value))
        return placed;
    if (const D3DResource* reserved = As<D3D12ReservedResource>(value))
        return reserved;
    return As<D3D12SwapChainResource>(value);
}

// Every answer of a kept object, in one text. Pointer members that the headers tie to the frame file
// (shader bytecode, a cached blob, the shader objects, a state object's message) are compared as values,
// not followed.
std::string Answers(const Qor::CVariantSimpleFlavor& value)
{
    std::ostringstream out;
    const DXObject* object = nullptr;
    if (const auto* heap = As<D3D12DescriptorHeap>(value))
    {
        object = heap;
        AppendHeap(out, *heap);
        // A host's copy of the kept heap answers as the heap does.
        AppendHeap(out, D3D12DescriptorHeap(*heap));
    }
    else if (const D3DResource* resource = AsResource(value))
    {
        object = resource;
        AppendResource(out, *resource);
    }
    else if (const auto* graphics = As<D3D12GraphicsPipelineState>(value))
    {
        object = graphics;
        out << "graphics ";
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = graphics->Desc();
        Append(out, desc);
        for (uint32_t i = 0; desc.InputLayout.pInputElementDescs && i < desc.InputLayout.NumElements; ++i)
        {
            const D3D12_INPUT_ELEMENT_DESC& element = desc.InputLayout.pInputElementDescs[i];
            out << (element.SemanticName ? element.SemanticName : "(none)") << ' ';
            Append(out, element);
        }
        for (uint32_t i = 0; desc.StreamOutput.pSODeclaration && i < desc.StreamOutput.NumEntries; ++i)
        {
            const D3D12_SO_DECLARATION_ENTRY& entry = desc.StreamOutput.pSODeclaration[i];
            out << (entry.SemanticName ? entry.SemanticName : "(none)") << ' ';
            Append(out, entry);
        }
        AppendArray(out, desc.StreamOutput.pBufferStrides, desc.StreamOutput.NumStrides);
        Append(out, graphics->ViewInstancingDesc());
        AppendArray(out, graphics->ViewInstancingDesc().pViewInstanceLocations,
                    graphics->ViewInstancingDesc().ViewInstanceCount);
        out << graphics->DepthBoundTestEnabled() << ' ' << graphics->VS() << ' ' << graphics->PS() << ' '
            << graphics->DS() << ' ' << graphics->HS() << ' ' << graphics->GS() << '\n';
    }
    else if (const auto* compute = As<D3D12ComputePipelineState>(value))
    {
        object = compute;
        out << "compute ";
        Append(out, compute->Desc());
        out << compute->CS() << '\n';
    }
    else if (const auto* signature = As<D3D12RootSignature>(value))
    {
        object = signature;
        AppendRootSignature(out, *signature);
    }
    else if (const auto* commands = As<D3D12CommandSignature>(value))
    {
        object = commands;
        out << "command signature " << commands->GetRootSignature() << ' ';
        Append(out, commands->GetDesc());
        AppendArray(out, commands->GetDesc().pArgumentDescs, commands->GetDesc().NumArgumentDescs);
        out << '\n';
    }
    else if (const auto* list = As<D3D12GraphicsCommandList>(value))
    {
        object = list;
        out << "list group " << uint32_t(list->GetApiGroup()) << " topology " << list->PrimitiveTopology()
            << " bundle " << list->IsBundle() << ' ';
        Append(out, list->IndexBuffer());
        AppendArray(out, list->VertexBuffersBySlot().data(), list->VertexBuffersBySlot().size());
        Append(out, list->GetIndirectArgument());
        AppendArray(out, list->GetUsedRootParameters().data(), list->GetUsedRootParameters().size());
        out << '\n';
        for (const ShaderDescriptor& bound : list->GetDescriptors())
        {
            Append(out, bound.Register);
            if (bound.Descriptor)
                AppendDescriptor(out, *bound.Descriptor);
        }
    }
    else if (const auto* state = As<D3D12StateObject>(value))
    {
        object = state;
        out << "state object " << state->GetProto() << ' ' << state->DxilLibrary() << '\n';
    }
    else
        return "other " + value.HeldTypeName();
    out << "object " << object->ID() << " type " << uint32_t(object->Type()) << " call "
        << object->CreationCallIndex() << '\n';
    return out.str();
}

// Every version the frame file's replay stored, as a host holds it (the variant shares the object).
std::vector<Qor::CVariantSimpleFlavor> EveryVersion(const DXFrameFile& frame)
{
    std::vector<Qor::CVariantSimpleFlavor> kept;
    for (const auto& [id, versions] : frame.Builder().Objects())
        for (const auto& [index, value] : versions)
            kept.push_back(value);
    return kept;
}

// Blocks of every small size filled with one byte, so that what the closed frame file freed is used again.
std::vector<std::vector<uint8_t>> Scribble()
{
    std::vector<std::vector<uint8_t>> blocks;
    for (int round = 0; round < 64; ++round)
        for (size_t size = 8; size <= 512; size += 8)
            blocks.emplace_back(size, uint8_t(0xA5));
    return blocks;
}

// Every object of each capture, kept past its frame file's close, answers what it answered before: the
// heaps' types, counts, end addresses and descriptors (with their views' descriptions), the resources'
// descriptions and contents, the pipeline states', root signatures' and command signatures' descriptions,
// the command lists' bound state and resolved descriptors.
TEST(KeptObjects, AnswerAfterCloseAsBefore)
{
    for (const Capture& capture : kCaptures)
    {
        Opened opened(capture);
        ASSERT_EQ(opened.status, kFrameOk) << capture.name;
        const std::vector<Qor::CVariantSimpleFlavor> kept = EveryVersion(*opened.frame);
        ASSERT_FALSE(kept.empty()) << capture.name;
        std::vector<std::string> before;
        for (const auto& value : kept)
            before.push_back(Answers(value));
        opened.frame.reset();
        const auto blocks = Scribble();
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(Answers(kept[i]), before[i]) << capture.name << " object " << i;
    }
}

// The heap each table binding of a list names, as the binding answers it.
std::string TableHeaps(const D3D12GraphicsCommandList& list)
{
    std::ostringstream out;
    for (const auto* bindings : {&list.ComputeRootSignatureBindings(), &list.GraphicsRootSignatureBindings()})
        for (const auto& [index, binding] : *bindings)
        {
            out << "parameter " << index << " table " << binding.TableHandle << ' ';
            if (binding.Heap)
                AppendHeap(out, *binding.Heap);
            out << '\n';
        }
    return out.str();
}

// A list kept alone after its frame file closes still reads the heaps its tables name, although it bound
// another heap after setting them: a binding holds the heap version it names.
TEST(KeptObjects, AKeptListReadsTheHeapsItsTablesName)
{
    Opened opened(kCaptures[2]);
    ASSERT_EQ(opened.status, kFrameOk);
    const auto list = opened.frame->Builder()
                          .FindObject(std::numeric_limits<int64_t>::max(), 0x30)
                          .Get<std::shared_ptr<D3D12GraphicsCommandList>>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetDescriptorHeaps()[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV]->CPUStartAddress(), 0x5000u);
    const std::string before = TableHeaps(*list);
    // Both tables name heap 0x82 with its two views.
    EXPECT_NE(before.find("parameter 0 table 549755813888 heap type 0 count 8 cpu 12288..12544"),
              std::string::npos)
        << before;
    EXPECT_NE(before.find("parameter 0 table 549755813920 heap type 0 count 8"), std::string::npos) << before;
    opened.frame.reset();
    const auto blocks = Scribble();
    EXPECT_EQ(TableHeaps(*list), before);
}

// What the four erg queries answer for every erg of a frame file, in one text.
std::string ErgAnswers(const DXFrameFile& frame)
{
    std::ostringstream out;
    for (const auto& erg : frame.GetAPIRegions(kRegionErg))
    {
        std::vector<ErgTexture> textures;
        TexturesAtErg(erg, textures);
        for (const ErgTexture& texture : textures)
        {
            out << "texture " << (texture.resource ? uint64_t(texture.resource->ID()) : 0) << ' '
                << texture.viewKind << ' ' << texture.usage << ' ';
            Append(out, texture.view);
        }
        std::vector<ErgConstantBuffer> buffers;
        ConstantBuffersAtErg(erg, buffers);
        for (const ErgConstantBuffer& buffer : buffers)
            out << "constants " << (buffer.resource ? uint64_t(buffer.resource->ID()) : 0) << ' '
                << buffer.size << ' ' << buffer.offset << ' ';
        ErgGeometry geometry;
        out << "geometry " << GeometryAtErg(erg, &geometry) << ' ' << geometry.vertexBuffers.size() << ' '
            << geometry.indexData.Size() << '\n';
    }
    return out.str();
}

// A host reads the heaps it holds, through the mutable and the const form of their map and by copying
// them, on threads of its own while another thread queries the regions: no race, and every thread reads
// what it reads alone.
TEST(KeptObjects, HeapsReadOnHostThreadsWhileTheRegionsAreQueried)
{
    for (const Capture& capture : kCaptures)
    {
        Opened opened(capture);
        ASSERT_EQ(opened.status, kFrameOk) << capture.name;
        const std::string ergsAlone = ErgAnswers(*opened.frame);
        std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
        std::vector<std::string> heapsAlone;
        for (const auto& value : EveryVersion(*opened.frame))
            if (value.Is<std::shared_ptr<D3D12DescriptorHeap>>())
            {
                heaps.push_back(value.Get<std::shared_ptr<D3D12DescriptorHeap>>());
                std::ostringstream out;
                AppendHeap(out, *heaps.back());
                heapsAlone.push_back(out.str());
            }
        ASSERT_FALSE(heaps.empty()) << capture.name;
        // One thread at a time queries a frame file's regions; the host's threads read beside it.
        std::string ergAnswers;
        std::vector<std::vector<std::string>> heapAnswers(3);
        std::vector<std::thread> threads;
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < 4; ++round)
                    ergAnswers += ErgAnswers(*opened.frame);
            });
        for (size_t t = 0; t < heapAnswers.size(); ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (const auto& heap : heaps)
                    {
                        std::ostringstream out;
                        if (t == 0)
                            heap->CPUDescriptors(); // the mutable form, only read
                        if (t == 2)
                            AppendHeap(out, D3D12DescriptorHeap(*heap));
                        else
                            AppendHeap(out, *heap);
                        heapAnswers[t].push_back(out.str());
                    }
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(ergAnswers, ergsAlone + ergsAlone + ergsAlone + ergsAlone) << capture.name;
        for (const auto& answers : heapAnswers)
            EXPECT_EQ(answers, heapsAlone) << capture.name;
        // A host's edit through the mutable map is what later lookups of that version find.
        auto& map = heaps.front()->CPUDescriptors();
        const uint64_t handle = heaps.front()->CPUStartAddress();
        map.erase(handle);
        EXPECT_EQ(heaps.front()->FindDescriptor(handle), nullptr) << capture.name;
        EXPECT_EQ(D3D12DescriptorHeap(*heaps.front()).FindDescriptor(handle), nullptr) << capture.name;
    }
}

// A resource version kept after its frame file closes holds no other version's contents: the frame file's
// cache lets go of what it kept, and the kept version computes its own contents again when asked.
TEST(KeptObjects, AVersionKeptAfterCloseHoldsOnlyItsOwnContents)
{
    Opened opened(kCaptures[2]);
    ASSERT_EQ(opened.status, kFrameOk);
    const auto version = [&](uint64_t id)
    {
        return opened.frame->Builder()
            .FindObject(std::numeric_limits<int64_t>::max(), id)
            .Get<std::shared_ptr<D3D12CommittedResource>>();
    };
    const std::shared_ptr<D3D12CommittedResource> kept = version(0x20);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->UpdateCount(), 1u);
    const Qor::ByteView first = kept->Data();
    const std::vector<uint8_t> contents(first.Begin(), first.End());
    {
        const Qor::ByteView read = version(0x21)->Data();
        ASSERT_EQ(read.Size(), 8u);
    }
    const auto cache = std::dynamic_pointer_cast<ResourceContentsCache>(kept->Keeper());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->KeptBytes(), 16u); // both versions' contents, kept for later reads
    opened.frame.reset();
    EXPECT_EQ(cache->KeptBytes(), 0u);
    // The view taken before close keeps its bytes; a new read answers the same and is not kept.
    EXPECT_EQ(std::vector<uint8_t>(first.Begin(), first.End()), contents);
    const Qor::ByteView again = kept->Data();
    EXPECT_EQ(std::vector<uint8_t>(again.Begin(), again.End()), contents);
    EXPECT_EQ(cache->KeptBytes(), 0u);
}

// Every buffer's initial bytes read, then six of them kept (the draw's index buffer as the geometry query
// gives it, or the six-byte buffer's version) and the frame file closed: what is kept holds the pages its
// bytes lie on, and answers as before; with nothing kept, nothing read stays.
TEST(KeptObjects, SixBytesKeptAfterCloseHoldOnlyTheirPages)
{
    constexpr uint64_t kSpan = uint64_t{1} << 20;
    const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
    enum Kept
    {
        kNothing,
        kIndexView,
        kVersion
    };
    const struct
    {
        const char* what;
        bool shared;
        Kept kept;
    } cases[] = {
        {"nothing kept", false, kNothing},
        {"the index view kept", false, kIndexView},
        {"the six-byte version kept", false, kVersion},
        {"shared bytes, the index view kept", true, kIndexView},
        {"shared bytes, the six-byte version kept", true, kVersion},
    };
    for (const auto& c : cases)
    {
        capture_test::ScratchDir dir;
        const std::string path = dir.File("eight.capture");
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        ASSERT_EQ(vastel::capture_writer::WriteCapture(kept_data::EightBuffersFrame(kSpan, c.shared), path,
                                                       options),
                  "")
            << c.what;
        const uint64_t before = utility::SharedFile::ImageBytesInMemory();
        auto held = [&] { return utility::SharedFile::ImageBytesInMemory() - before; };
        ErgGeometry geometry;
        std::shared_ptr<D3D12CommittedResource> version;
        {
            auto frame = std::make_unique<DXFrameFile>(nullptr);
            ASSERT_EQ(frame->Open(path, true, false), kFrameOk) << c.what;
            for (uint64_t id = 0x20; id <= 0x28; ++id)
            {
                const auto found = frame->Builder()
                                       .FindObject(std::numeric_limits<int64_t>::max(), id)
                                       .Get<std::shared_ptr<D3D12CommittedResource>>();
                ASSERT_NE(found, nullptr) << c.what;
                ASSERT_EQ(found->Data().Size(), id == 0x28 ? 6u : kSpan) << c.what;
                if (id == 0x28 && c.kept == kVersion)
                    version = found;
            }
            EXPECT_GE(held(), (c.shared ? 1 : 8) * kSpan) << c.what;
            if (c.kept == kIndexView)
            {
                const auto ergs = frame->GetAPIRegions(kRegionErg);
                ASSERT_EQ(ergs.size(), 1u) << c.what;
                ASSERT_EQ(GeometryAtErg(ergs[0], &geometry), kErgGeometryOk) << c.what;
                ASSERT_EQ(geometry.indexData.Size(), 6u) << c.what;
            }
        }
        EXPECT_LE(held(), c.kept == kNothing ? 0 : 2 * page) << c.what;
        const Qor::ByteView six = c.kept == kVersion ? version->Data() : geometry.indexData;
        EXPECT_EQ(std::string(six.Begin(), six.End()), c.kept == kNothing ? "" : std::string(6, '\7'))
            << c.what;
    }
}

} // namespace
