// libFuzzer target of the blob readers: the first byte picks a description, the rest is read as its blob.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../tests/reflection/BlobWalk.h"
#include "reflection/Blob.h"
#include "reflection/D3D12TypeTable.h"

using namespace Qor::Reflection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const D3D12TypeTable table;
    static const D3D12Type kinds[] = {
        D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC, D3D12Type::D3D12_ROOT_SIGNATURE_DESC,
        D3D12Type::D3D12_COMPUTE_PIPELINE_STATE_DESC,  D3D12Type::D3D12_INPUT_LAYOUT_DESC,
        D3D12Type::D3D12_STREAM_OUTPUT_DESC,           D3D12Type::D3D12_ROOT_PARAMETER,
    };
    if (size == 0)
        return 0;
    const StructureInfo& info = table.Structure(kinds[data[0] % std::size(kinds)]);
    // An exact-size copy, so that any read past the input is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    try
    {
        const auto adapter = Structure::MakeBlobAdapter(info, Qor::ByteView({}, bytes.data(), bytes.size()));
        if (!adapter)
            return 0;
        ReflectionTest::Walk(*adapter);
        // What reads back whole must also flatten again, and read back the same way.
        const Structure::BlobCopy copy = Structure::MakeBlobCopy(*adapter);
        ReflectionTest::Walk(*copy.Adapter);
    }
    catch (const InvalidIndex&)
    {
    }
    return 0;
}
