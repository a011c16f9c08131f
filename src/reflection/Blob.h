// The flattened form of a described value (the blob the host receives), its writer and its readers.
//
// Layout (all numbers unsigned 64-bit little-endian, nothing padded; offsets count from their table):
//   Blob   = the structure's own bytes, then its Tail.
//   Tail   = the slot table (one offset per slotted field), then each slotted field's region in field order.
//   Region = [list: the array's bytes] [nested: element table + each element's Tail]
//            [text: text table + each text with its NUL]; each part only where it applies.
// A region, tail or text reaches to the next entry of its table, the last one to the end of what encloses it.
#pragma once

#include <memory>

#include "reflection/Adapters.h"

namespace Qor::Reflection
{

namespace Field
{

class BlobConnector : public IConnector
{
public:
    BlobConnector(uint64_t elementSize, uint64_t count, ByteView elements, ByteView rest)
        : m_elementSize(elementSize), m_count(count), m_elements(std::move(elements)), m_rest(std::move(rest))
    {
    }

    ByteView Element(uint64_t i) const override;
    ByteView Data() const override { return m_elements; }
    ByteView String(uint64_t i) const override;
    bool IsBlob() const override { return true; }
    std::shared_ptr<Reflection::Structure::Adapter> Structure(const StructureInfo& nested,
                                                              uint64_t i) const override;

protected:
    // Entry i of the table at the start of the rest view, as the range it opens.
    ByteView RestEntry(uint64_t i) const;

    uint64_t m_elementSize;
    uint64_t m_count;
    ByteView m_elements;
    ByteView m_rest;
};

class BlobAdapter : public BlobConnector, public Adapter
{
public:
    BlobAdapter(const FieldInfo& field, uint64_t count, ByteView elements, ByteView rest);
};

} // namespace Field

namespace Structure
{

class BlobConnector : public IConnector
{
public:
    BlobConnector(const StructureInfo& description, ByteView fixed, ByteView tail);

    ByteView Data() const override { return m_fixed; }
    std::unique_ptr<Reflection::Field::Adapter> Field(const FieldInfo& field, uint64_t count) const override;

protected:
    const StructureInfo& m_info;
    ByteView m_fixed;
    ByteView m_tail;
};

class BlobAdapter : public BlobConnector, public Adapter
{
public:
    BlobAdapter(const StructureInfo& description, ByteView fixed, ByteView tail);
};

// What MakeBlobCopy gives: the blob, a second view of it sharing its owner, and an adapter over it.
struct BlobCopy
{
    ByteView Blob;
    ByteView View;
    std::shared_ptr<Reflection::Structure::Adapter> Adapter;
};

// A new buffer holding the blob of the adapter's value.
ByteView MakeBlob(const Reflection::Structure::Adapter& adapter);
// Null for an empty view. A blob whose tables do not fit its bytes raises InvalidIndex, here or on access.
std::shared_ptr<BlobAdapter> MakeBlobAdapter(const StructureInfo& description, ByteView blob);
BlobCopy MakeBlobCopy(const Reflection::Structure::Adapter& adapter);

} // namespace Structure

} // namespace Qor::Reflection
