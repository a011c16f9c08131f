// libFuzzer target: bytes as a run of heap registrations, view placements, range resolutions and
// descriptor copies with captured-like counts, or as a pipeline-state stream.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ObjectsTestSupport.h"
#include "objects/DescriptorTracker.h"
#include "vastel/D3D12PipelineState.h"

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
        const size_t n = std::min(sizeof(T), m_size - m_offset);
        std::memcpy(&value, m_data + m_offset, n);
        m_offset += n;
        return value;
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

void RunStream(const uint8_t* data, size_t size)
{
    // 8-byte storage, as a converted stream is.
    std::vector<uint64_t> storage((size + 7) / 8);
    if (size != 0)
        std::memcpy(storage.data(), data, size);
    const D3D12_PIPELINE_STATE_STREAM_DESC stream{size, storage.data()};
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
        RunStream(data + 1, size - 1);
    }
    return 0;
}
