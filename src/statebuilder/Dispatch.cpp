// DispatchCall's token switch (generated from apimodel/overlay/dispatch.json) and the handlers that need no
// file of their own.
#include "capture/calls/CallTokens.h"
#include "capture/convert/Converters.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12device_args.pb.h"

namespace vastel
{

#include "statebuilder/DispatchTable.inc"

// Counts the rows of the included dispatch table, for code that sees the array only as an extern
// of unknown size. The two handlers here queue compiler calls for later and store command
// signatures.
const size_t kDispatchRowCount = std::size(kDispatchRows);

void Handlers::DeferCompilerCall(Builder& builder, const Record& record, uint64_t)
{
    // Only the address is kept, so the record must stay alive and in place until the queue is run.
    builder.m_deferredCompilerCalls.push_back(&record);
}

void Handlers::CreateCommandSignature(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<::serializer::proto::D3D12::ID3D12Device::CreateCommandSignature>(record);
    // Allocated through m_nativeArgs, so the arguments are not tied to this function's stack
    // frame.
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device::CreateCommandSignatureArgs>();
    serializer::ConvertCreateCommandSignatureArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                  args);
    const uint64_t id = message._ppvcommandsignature();
    auto signature = std::make_shared<D3D12CommandSignature>(
        static_cast<DXObjectID>(id), Index(record), static_cast<DXObjectID>(message._prootsignature()), args);
    builder.StoreObject(id, Index(record), signature);
}

} // namespace vastel
