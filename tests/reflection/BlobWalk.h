// Reads everything a structure adapter reaches; shared by the blob tests and the blob fuzz target.
#pragma once

#include <cstdint>

#include "reflection/Adapters.h"

namespace ReflectionTest
{

// Reads every value, text and nested value the adapter reaches; returns how many non-zero bytes it saw.
inline uint64_t Walk(const Qor::Reflection::Structure::Adapter& adapter)
{
    uint64_t seen = 0;
    for (size_t m = 0; m < adapter.PresentCount(); ++m)
    {
        const Qor::Reflection::Field::Adapter& field = adapter.Member(m);
        for (uint64_t i = 0; i < field.Count() && !field.IsAbsent(); ++i)
        {
            seen += field.Value(i) != 0 ? 1 : 0;
            const Qor::ByteView view = field.View(i);
            for (const uint8_t* p = view.Begin(); p != view.End(); ++p)
                seen += *p != 0 ? 1 : 0;
            if (const Qor::Reflection::Structure::Adapter* nested = field.Nested(i))
                seen += Walk(*nested);
        }
    }
    return seen;
}

} // namespace ReflectionTest

#include <vector>

#include "reflection/Blob.h"
#include "reflection/D3D12TypeTable.h"

namespace ReflectionTest
{

// One fuzz input: the first byte picks a description, the rest is read as its blob, walked, flattened again
// and walked again. A malformed blob may only raise InvalidIndex.
inline void ReadAsBlob(const uint8_t* data, size_t size)
{
    using namespace Qor::Reflection;
    static const D3D12TypeTable table;
    static const D3D12Type kinds[] = {
        D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC, D3D12Type::D3D12_ROOT_SIGNATURE_DESC,
        D3D12Type::D3D12_COMPUTE_PIPELINE_STATE_DESC,  D3D12Type::D3D12_INPUT_LAYOUT_DESC,
        D3D12Type::D3D12_STREAM_OUTPUT_DESC,           D3D12Type::D3D12_ROOT_PARAMETER,
    };
    if (size == 0)
        return;
    const StructureInfo& info = table.Structure(kinds[data[0] % std::size(kinds)]);
    // An exact-size copy, so that any read past the input is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    try
    {
        const auto adapter = Structure::MakeBlobAdapter(info, Qor::ByteView({}, bytes.data(), bytes.size()));
        if (!adapter)
            return;
        Walk(*adapter);
        const Structure::BlobCopy copy = Structure::MakeBlobCopy(*adapter);
        Walk(*copy.Adapter);
    }
    catch (const InvalidIndex&)
    {
    }
}

} // namespace ReflectionTest
