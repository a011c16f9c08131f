// A frame file's describe context, which describers read: object names, the CPU descriptor resolver, the call
// being described, the captured command-signature creations and the GPU address map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace serializer::proto::D3D12::ID3D12Device
{
class CreateCommandSignature;
}

namespace vastel
{

using ObjectNameMap = std::unordered_map<uint64_t, std::string>;
using GpuAddress = uint64_t;
using ResourceId = uint64_t;

// (call index, descriptor-heap handle, byte offset) -> resource id; all ones means none.
using CpuDescriptorResolver = std::function<uint64_t(uint64_t, uint64_t, uint64_t)>;

inline constexpr uint64_t kNoResource = ~uint64_t(0);

struct DescribeContext
{
    ObjectNameMap Names;
    CpuDescriptorResolver ResolveCpuDescriptor;
    uint64_t CurrentCallIndex = 0;
    std::vector<const serializer::proto::D3D12::ID3D12Device::CreateCommandSignature*> CommandSignatureCalls;
    std::unordered_map<GpuAddress, ResourceId> ResourceId2Address;

    // The name given to the object, or one static empty string; never inserts.
    const std::string& LookupObjectName(uint64_t handle) const;

    // Back to a default context: done at every frame open, before anything is described.
    void Reset();
};

// The context the calling thread describes with: the one a DescribeContextScope made current, else the
// thread's own context, which no frame file fills. Each frame file owns its context and makes it current
// while it describes, so frame files never see each other's names or messages, on one thread or many.
DescribeContext& TheDescribeContext();

// Makes a context the calling thread's current one for the scope's life; scopes nest.
class DescribeContextScope
{
public:
    explicit DescribeContextScope(DescribeContext& context);
    ~DescribeContextScope();
    DescribeContextScope(const DescribeContextScope&) = delete;
    DescribeContextScope& operator=(const DescribeContextScope&) = delete;

private:
    DescribeContext* m_previous;
};

} // namespace vastel
