// Converters from call messages to native D3D12 argument records and structures: those written by hand.
//
// Every converter the model describes is generated (convert/ConvertFields.h, included at the end); the few
// here are what the model cannot say, each listed with its reason in apimodel/overlay/converters.json.
// Every converter takes the context, the arena, the message and the destination, and returns 0.
// Pointers in a record point into the arena, or into the message for shader bytecode, cached blobs,
// serialized root signatures, creation data and narrow texts; both must outlive the record.
// Interface pointers are whatever vastel::ObjectMap::Find answers (null in this library).
#pragma once

#include <cstdint>
#include <string>

#include "capture/convert/NativeArgs.h"

#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/d3d12_structs_manual.pb.h"
#include "d3d12/d3d12_structs_manual1.pb.h"
#include "d3d12/id3d12device_args.pb.h"
#include "vrx12ext/vrx12ext_structs.pb.h"
#include "windows/windows_enums.pb.h"
#include "windows/windows_structs.pb.h"

namespace serializer
{

namespace pd = ::serializer::proto::D3D12;

// ---- Shared conversions ----------------------------------------------------------------------

// The value an enumeration wrapper carries (`safe` or `cast`), 0 when neither is set.
template <class Wrapper> int32_t EnumValue(const Wrapper& wrapper)
{
    switch (wrapper.union_case())
    {
    case Wrapper::kSafe:
        return static_cast<int32_t>(wrapper.safe());
    case Wrapper::kCast:
        return wrapper.cast();
    default:
        return 0;
    }
}

// Writes the wrapper's value into a 32-bit native member (an enumeration, a flag set, an HRESULT or
// an integer). The bits are stored as they are: a captured value need not be an enumerator.
template <class Wrapper, class Dest> int GetEnumValue(const Wrapper& wrapper, Dest& destination)
{
    static_assert(sizeof(Dest) == sizeof(int32_t), "enumeration values are 32-bit");
    const int32_t value = EnumValue(wrapper);
    __builtin_memcpy(&destination, &value, sizeof value);
    return 0;
}

// The captured offset inside the descriptor heap (no heap is live, so `_slot` is not used).
int ConvertD3D12_CPU_DESCRIPTOR_HANDLE(vastel::ObjectMap& context,
                                       const pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& message,
                                       D3D12_CPU_DESCRIPTOR_HANDLE& destination);
int ConvertD3D12_CPU_DESCRIPTOR_HANDLE(vastel::ObjectMap& context,
                                       const pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& message,
                                       SIZE_T& destination);
// The captured offset inside the resource.
int ConvertD3D12_GPU_VIRTUAL_ADDRESS(vastel::ObjectMap& context,
                                     const pd::PROTO_D3D12_GPU_VIRTUAL_ADDRESS& message,
                                     D3D12_GPU_VIRTUAL_ADDRESS& destination);

// ---- Descriptor copies -----------------------------------------------------------------------

// Range counts are at most the range starts (and sizes, when present) the message carries.
int ConvertCopyDescriptorsArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                               const pd::ID3D12Device::CopyDescriptors& message,
                               D3D12::ID3D12Device::CopyDescriptorsArgs& args);

// ---- Root signatures ----------------------------------------------------------------------------

// The root signature the capture decoded beside the blob: arena arrays of the parameters and static
// samplers, each count at most the elements carried; Flags is 0 (the message has none: the root-signature
// handler reads them from the serialized blob).
int ConvertDecodedRootSignature(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::ID3D12Device::CreateRootSignature& message,
                                D3D12_ROOT_SIGNATURE_DESC& destination);

// ---- Pipeline-state stream ---------------------------------------------------------------------

// Rebuilds the native subobject stream in the fixed subobject order; the message's own size is unused.
int ConvertPipelineStateStream(vastel::ObjectMap& context, NativeArgsArena& arena,
                               const pd::PROTO_D3D12_PIPELINE_STATE_STREAM_DESC& message,
                               D3D12_PIPELINE_STATE_STREAM_DESC& destination);

// ---- Texts -------------------------------------------------------------------------------------

// A NUL-terminated wide copy of UTF-16LE text up to its first zero unit (native WCHAR is 32-bit
// here, so the captured units cannot be used in place); null when `present` is false.
const WCHAR* ConvertWideText(NativeArgsArena& arena, bool present, const std::string& utf16le);

} // namespace serializer

// Every other converter: generated from the API model.
#include "convert/ConvertFields.h"
