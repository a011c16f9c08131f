// The hand-written nodes of the D3D12 call describers: object names, event names, the command signature of
// an indirect execution and the frame's GPU address map; and the collection of command-signature creations.
#pragma once

#include "describe/DescribeContext.h"
#include "vastel/CallParam.h"

#include <cstdint>
#include <string>

namespace google::protobuf
{
class Message;
}
namespace serializer::proto::D3D12
{
class PROTO_D3D12_COMMAND_SIGNATURE_DESC;
}

namespace vastel::describe
{

using CommandSignatureDescriber = void (*)(
    const serializer::proto::D3D12::PROTO_D3D12_COMMAND_SIGNATURE_DESC&, CallParamWriter&, DescribeContext&);

// "Name" of ID3D12Object::SetName: the captured UTF-16 name as text, and the object's name in the context
// from then on (an empty name included). An absent name shows nothing and names nothing.
void DescribeObjectName(CallParamWriter& w, const char* name, const char* type, bool present,
                        const std::string& units, uint64_t self, DescribeContext& ctx);

// "pData" of SetMarker and BeginEvent: the event's name, or "{raw data}" when there is none. A size of 0
// means no event data; otherwise the captured bytes alone bound the name.
void DescribeEventText(CallParamWriter& w, const char* name, const char* type, bool present,
                       uint32_t metadata, const std::string& data, uint32_t size, DescribeContext& ctx);

// "pCommandSignature" of ExecuteIndirect: the description of the first collected creation of the handle
// (written by `describe`, when there is one), else the handle.
void DescribeCommandSignature(CallParamWriter& w, const char* name, const char* type, uint64_t handle,
                              CommandSignatureDescriber describe, DescribeContext& ctx);

// "ResourceId2Address": one child per GPU address of the frame, named by the address in decimal and
// holding the resource id, in address order.
void DescribeAddressMap(CallParamWriter& w, const char* name, const char* type, DescribeContext& ctx);

// The first collected creation of a command signature handle, or nullptr.
const serializer::proto::D3D12::ID3D12Device::CreateCommandSignature*
FindCommandSignature(uint64_t handle, const DescribeContext& ctx);

// Keeps the message as a command-signature creation when the call is one: its token is exactly that of
// ID3D12Device::CreateCommandSignature and the message is of that call's class. Returns whether it was kept.
bool CollectCommandSignatureCall(uint64_t token, const google::protobuf::Message& message,
                                 DescribeContext& ctx);

} // namespace vastel::describe
