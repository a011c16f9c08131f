// libFuzzer target: bytes as a run of heap registrations, view placements, range resolutions and
// descriptor copies with captured-like counts, or as a pipeline-state stream built as a converted description
// is.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ObjectsTestSupport.h"
#include "objects/DescriptorTracker.h"
#include "vastel/D3D12PipelineState.h"

// The subobject layouts of a stream, after the platform's headers.
#include <d3dx12.h>

namespace
{

using namespace vastel;

// Reads fixed-size values off the input; past its end every value is 0.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <typename T> T Take()
    {
        T value{};
        TakeBytes(&value, sizeof value);
        return value;
    }
    void TakeBytes(void* to, size_t size)
    {
        const size_t n = std::min(size, m_size - m_offset);
        std::memset(to, 0, size);
        std::memcpy(to, m_data + m_offset, n);
        m_offset += n;
    }
    bool Done() const { return m_offset >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// Addresses from a small space, so that heaps meet, overlap and hold each other's handles.
uint64_t Address(Input& in)
{
    return uint64_t(in.Take<uint16_t>()) * 8;
}

// Range sizes take any 32-bit value; heaps stay below 2^16 descriptors so that what they hold fits memory.
uint32_t Count(Input& in)
{
    const uint8_t form = in.Take<uint8_t>();
    return form & 0x80 ? in.Take<uint32_t>() : form;
}

uint32_t HeapSize(Input& in)
{
    const uint8_t form = in.Take<uint8_t>();
    return form & 0x80 ? in.Take<uint16_t>() : form;
}

// Every descriptor a heap holds lies inside it; anything else is a finding.
void CheckHeaps(const std::vector<std::shared_ptr<D3D12DescriptorHeap>>& heaps)
{
    for (const auto& heap : heaps)
        for (const auto& [handle, descriptor] : std::as_const(*heap).CPUDescriptors())
            if (handle < heap->CPUStartAddress() || handle >= heap->CPUEndAddress() || !descriptor)
                std::abort();
}

void RunTracker(Input& in)
{
    DescriptorTracker tracker;
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    for (int step = 0; step < 64 && !in.Done(); ++step)
    {
        const uint8_t op = in.Take<uint8_t>() % 5;
        const uint32_t type = in.Take<uint8_t>() % 5;
        if (op == 0)
        {
            auto* args = new test::HeapArgs;
            std::memcpy(&args->Storage.Type, &type, sizeof(type));
            args->Storage.NumDescriptors = HeapSize(in);
            args->pDescriptorHeapDesc = &args->Storage;
            const uint64_t start = Address(in);
            const uint64_t increment = in.Take<uint8_t>() % 65;
            heaps.push_back(std::make_shared<D3D12DescriptorHeap>(DXObjectID(heaps.size() + 1), step,
                                                                  static_cast<const test::HeapArgs*>(args),
                                                                  start, 0, increment));
            tracker.AddHeap(heaps.back());
        }
        else if (op == 4)
        {
            // A new version of a heap, which shares its descriptors until the tracker changes it.
            if (heaps.empty())
                continue;
            heaps.push_back(std::make_shared<D3D12DescriptorHeap>(*heaps[in.Take<uint8_t>() % heaps.size()]));
            tracker.AddHeap(heaps.back());
        }
        else if (op == 1)
        {
            const uint64_t handle = Address(in);
            if (type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)
                tracker.AddDescriptor(test::MakeSampler(handle));
            else
                tracker.AddDescriptor(test::MakeSrv(handle));
        }
        else
        {
            // Ranges for a resolution (op 2) or for both sides of a copy (op 3).
            std::vector<uint64_t> starts[2];
            std::vector<uint32_t> sizes[2];
            for (int side = 0; side < (op == 3 ? 2 : 1); ++side)
            {
                const uint32_t count = in.Take<uint8_t>() % 32;
                for (uint32_t i = 0; i < count; ++i)
                {
                    starts[side].push_back(Address(in));
                    sizes[side].push_back(Count(in));
                }
            }
            const bool withSizes = in.Take<uint8_t>() & 1;
            if (op == 2)
            {
                std::vector<std::shared_ptr<D3D12DescriptorHeap>> found;
                std::vector<uint64_t> handles;
                tracker.ResolveDescriptorRanges(uint32_t(starts[0].size()), starts[0].data(),
                                                withSizes ? sizes[0].data() : nullptr, type, found, &handles);
                if (found.size() != handles.size() ||
                    handles.size() > DescriptorTracker::kMaxDescriptorsPerCall)
                    std::abort();
                for (size_t k = 0; k < handles.size(); ++k)
                    if (handles[k] < found[k]->CPUStartAddress() || handles[k] >= found[k]->CPUEndAddress())
                        std::abort();
            }
            else
            {
                tracker.CopyDescriptors(uint32_t(starts[0].size()), starts[0].data(),
                                        withSizes ? sizes[0].data() : nullptr, uint32_t(starts[1].size()),
                                        starts[1].data(), withSizes ? sizes[1].data() : nullptr, type);
            }
        }
        CheckHeaps(heaps);
    }
}

// What a converted description points to: arrays the conversion made, kept as long as the stream.
class PointedArrays
{
public:
    // count elements from the input, or none (a null pointer) when the input says so.
    template <typename T> T* Array(Input& in, uint32_t count)
    {
        if (in.Take<uint8_t>() & 1)
            return nullptr;
        auto array = std::make_shared<std::vector<T>>(count);
        for (T& element : *array)
            in.TakeBytes(&element, sizeof element);
        m_arrays.push_back(array);
        return array->data();
    }
    // A short name from the input, or none.
    const char* Name(Input& in)
    {
        const uint8_t length = in.Take<uint8_t>();
        if (length & 0x80)
            return nullptr;
        std::string& name = m_names.emplace_back();
        for (uint8_t i = 0; i < length % 16; ++i)
            name.push_back(static_cast<char>(in.Take<uint8_t>() | 1)); // no zero inside the name
        return name.c_str();
    }

private:
    std::vector<std::shared_ptr<const void>> m_arrays;
    std::deque<std::string> m_names;
};

// The members of a payload that point: set to arrays of the description's own, with counts that fit
// them. A payload without pointers is left as the input gave it.
template <typename Payload> void Point(Payload&, Input&, PointedArrays&) {}
void Point(ID3D12RootSignature*& signature, Input&, PointedArrays&)
{
    signature = nullptr; // no object is made here
}
// A blob of at most 63 bytes of the description's own.
const void* Blob(SIZE_T& size, Input& in, PointedArrays& arrays)
{
    size %= 64;
    return arrays.Array<uint8_t>(in, static_cast<uint32_t>(size));
}
void Point(D3D12_SHADER_BYTECODE& code, Input& in, PointedArrays& arrays)
{
    code.pShaderBytecode = Blob(code.BytecodeLength, in, arrays);
}
void Point(D3D12_CACHED_PIPELINE_STATE& cached, Input& in, PointedArrays& arrays)
{
    cached.pCachedBlob = Blob(cached.CachedBlobSizeInBytes, in, arrays);
}
// count entries of the description's own, each with a name of its own or none.
template <typename Entry> const Entry* NamedEntries(uint32_t count, Input& in, PointedArrays& arrays)
{
    Entry* entries = arrays.Array<Entry>(in, count);
    for (uint32_t i = 0; entries && i < count; ++i)
        entries[i].SemanticName = arrays.Name(in);
    return entries;
}
void Point(D3D12_INPUT_LAYOUT_DESC& layout, Input& in, PointedArrays& arrays)
{
    layout.NumElements %= 9;
    layout.pInputElementDescs = NamedEntries<D3D12_INPUT_ELEMENT_DESC>(layout.NumElements, in, arrays);
}
void Point(D3D12_STREAM_OUTPUT_DESC& output, Input& in, PointedArrays& arrays)
{
    output.NumEntries %= 9;
    output.NumStrides %= 5;
    output.pSODeclaration = NamedEntries<D3D12_SO_DECLARATION_ENTRY>(output.NumEntries, in, arrays);
    output.pBufferStrides = arrays.Array<UINT>(in, output.NumStrides);
}
void Point(CD3DX12_VIEW_INSTANCING_DESC& instancing, Input& in, PointedArrays& arrays)
{
    instancing.ViewInstanceCount %= 5;
    instancing.pViewInstanceLocations =
        arrays.Array<D3D12_VIEW_INSTANCE_LOCATION>(in, instancing.ViewInstanceCount);
}

template <typename> struct PayloadOf;
template <typename Payload, D3D12_PIPELINE_STATE_SUBOBJECT_TYPE Type, typename Default>
struct PayloadOf<CD3DX12_PIPELINE_STATE_STREAM_SUBOBJECT<Payload, Type, Default>>
{
    using type = Payload;
};

// One subobject in the stream layout: its payload's bytes from the input, its pointers to arrays of its own.
template <typename Subobject>
void AddSubobject(std::vector<uint8_t>& stream, Input& in, PointedArrays& arrays)
{
    Subobject subobject;
    auto& payload = static_cast<typename PayloadOf<Subobject>::type&>(subobject);
    in.TakeBytes(&payload, sizeof payload);
    Point(payload, in, arrays);
    const auto* bytes = reinterpret_cast<const uint8_t*>(std::addressof(subobject));
    stream.insert(stream.end(), bytes, bytes + sizeof subobject);
}

using AddFunction = void (*)(std::vector<uint8_t>&, Input&, PointedArrays&);
constexpr AddFunction kSubobjects[] = {
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_ROOT_SIGNATURE>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_VS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_PS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_DS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_HS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_GS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_CS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_AS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_MS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_STREAM_OUTPUT>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_BLEND_DESC>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_SAMPLE_MASK>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_RASTERIZER>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL1>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL2>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_INPUT_LAYOUT>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_IB_STRIP_CUT_VALUE>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_PRIMITIVE_TOPOLOGY>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_RENDER_TARGET_FORMATS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL_FORMAT>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_SAMPLE_DESC>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_NODE_MASK>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_CACHED_PSO>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_FLAGS>,
    AddSubobject<CD3DX12_PIPELINE_STATE_STREAM_VIEW_INSTANCING>,
};

// A stream as a converted description holds it: subobjects of every kind, in any order and number, whose
// pointers reach only the description's own arrays; it may end in a tag of any type with no room for its
// payload.
void RunStream(Input& in)
{
    PointedArrays arrays;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 32 && !in.Done(); ++i)
    {
        const size_t pick = in.Take<uint8_t>() % (std::size(kSubobjects) + 1);
        if (pick < std::size(kSubobjects))
        {
            kSubobjects[pick](bytes, in, arrays);
            continue;
        }
        const uint32_t tag = in.Take<uint32_t>();
        const auto* tagBytes = reinterpret_cast<const uint8_t*>(&tag);
        bytes.insert(bytes.end(), tagBytes, tagBytes + sizeof tag);
        break;
    }
    // 8-byte storage, as a converted stream is.
    std::vector<uint64_t> storage((bytes.size() + 7) / 8);
    if (!bytes.empty())
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    const D3D12_PIPELINE_STATE_STREAM_DESC stream{bytes.size(), storage.data()};
    const D3D12GraphicsPipelineState graphics(DXObjectID(1), 0, &stream);
    const D3D12ComputePipelineState compute(DXObjectID(2), 0, &stream);
    volatile uint64_t touch = graphics.Desc().VS.BytecodeLength + compute.Desc().CS.BytecodeLength;
    (void)touch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
    {
        Input in(data + 1, size - 1);
        RunTracker(in);
    }
    else
    {
        Input in(data + 1, size - 1);
        RunStream(in);
    }
    return 0;
}
