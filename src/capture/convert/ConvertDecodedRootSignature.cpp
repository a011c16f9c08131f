// The converter of the root signature a capture decodes beside its blob, which no native structure of the
// model describes; the view, sampler and root-signature converters are generated from the model.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

int ConvertDecodedRootSignature(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::ID3D12Device::CreateRootSignature& message,
                                D3D12_ROOT_SIGNATURE_DESC& destination)
{
    destination.pParameters = NewConvertedArray<D3D12_ROOT_PARAMETER>(
        context, arena, message._prootparameters(), VASTEL_CONVERTER(ConvertD3D12_ROOT_PARAMETER));
    destination.NumParameters = CheckedCount<UINT>(
        message._numrootparameters(), message._prootparameters_size(), "CreateRootSignature NumParameters");
    destination.pStaticSamplers = NewConvertedArray<D3D12_STATIC_SAMPLER_DESC>(
        context, arena, message._pstaticsamplers(), VASTEL_CONVERTER(ConvertD3D12_STATIC_SAMPLER_DESC));
    destination.NumStaticSamplers =
        CheckedCount<UINT>(message._numstaticsamplers(), message._pstaticsamplers_size(),
                           "CreateRootSignature NumStaticSamplers");
    destination.Flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    return 0;
}

} // namespace serializer
