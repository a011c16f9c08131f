// Hand-written nodes of the D3D12 call describers: object names, event names, command signatures and the
// GPU address map.
#include "describe/hand/D3D12Calls.h"

#include "describe/Conventions.h"
#include "describe/hand/HandWritten.h"

#include "capture/calls/CallTokens.h"
#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/id3d12device_args.pb.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vastel::describe
{

// Writes the call nodes that depend on what earlier calls left in the shared context. Names stored
// here are what LookupObjectName returns later, and creations kept by CollectCommandSignatureCall
// are what FindCommandSignature searches, so calls must be processed in capture order for later
// nodes to find them.
void DescribeObjectName(CallParamWriter& w, const char* name, const char* type, bool present,
                        const std::string& units, uint64_t self, DescribeContext& ctx)
{
    Node n(w, name, type);
    if (!present)
        return;
    w.SetWideTextBytes(units);
    // Takes the decoded text back from the node, which is still current, so the stored name equals
    // the one shown. A later name for the same object replaces it.
    ctx.Names[self] = w.current->text;
}

void DescribeEventText(CallParamWriter& w, const char* name, const char* type, bool present,
                       uint32_t metadata, const std::string& data, uint32_t size, DescribeContext&)
{
    Node n(w, name, type);
    // Here size only tells whether there is data: with size 8 and 20 captured bytes, all 20 are
    // decoded.
    if (!present || size == 0)
        w.SetText("{raw data}");
    else
        w.SetText(DecodeEventName(metadata, data, data.size()));
}

const serializer::proto::D3D12::ID3D12Device::CreateCommandSignature*
FindCommandSignature(uint64_t handle, const DescribeContext& ctx)
{
    for (const auto* call : ctx.CommandSignatureCalls)
        if (call != nullptr && call->_ppvcommandsignature() == handle)
            return call;
    return nullptr;
}

void DescribeCommandSignature(CallParamWriter& w, const char* name, const char* type, uint64_t handle,
                              CommandSignatureDescriber describe, DescribeContext& ctx)
{
    Node n(w, name, type);
    const auto* creation = FindCommandSignature(handle, ctx);
    // A found creation with a null describer leaves the node without value or children.
    if (creation == nullptr)
        w.SetUnsigned(handle);
    else if (describe != nullptr)
        describe(creation->_pdesc(), w, ctx);
}

void DescribeAddressMap(CallParamWriter& w, const char* name, const char* type, DescribeContext& ctx)
{
    Node n(w, name, type);
    // Sorted, so that one capture always gives one tree whatever the hash map's order.
    std::vector<std::pair<GpuAddress, ResourceId>> entries(ctx.ResourceId2Address.begin(),
                                                           ctx.ResourceId2Address.end());
    // Pairs compare by address first, and map keys are unique, so the resource id never decides
    // the order.
    std::sort(entries.begin(), entries.end());
    Reserve(w, entries.size());
    for (const auto& [address, resource] : entries)
    {
        const std::string decimal = std::to_string(address);
        Node entry(w, decimal.c_str(), "uint64_t");
        // Address 4096 holding resource 7 becomes a child named "4096" with the value 7.
        w.SetUnsigned(resource);
    }
}

bool CollectCommandSignatureCall(uint64_t token, const google::protobuf::Message& message,
                                 DescribeContext& ctx)
{
    using Creation = serializer::proto::D3D12::ID3D12Device::CreateCommandSignature;
    // The descriptor check is what makes the static_cast below valid; the token alone does not
    // prove the message's class.
    if (token != tokens::D3D12_ID3D12Device_CreateCommandSignature ||
        message.GetDescriptor() != Creation::descriptor())
        return false;
    // Stores the address, not a copy, so the message must outlive its use through the context.
    ctx.CommandSignatureCalls.push_back(static_cast<const Creation*>(&message));
    return true;
}

} // namespace vastel::describe
