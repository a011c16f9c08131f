// Blob writer, blob connectors and MakeBlobCopy; every table and offset of a blob is checked before use.
#include "reflection/Blob.h"

#include <cstring>

namespace Qor::Reflection
{

namespace
{

constexpr std::string_view kTables = "RawList offests";

// A blob whose tables or offsets do not fit its bytes: the offending value and the extent it must stay
// within.
[[noreturn]] void Malformed(uint64_t value, uint64_t extent)
{
    throw InvalidIndex(value, extent, "reflection blob", "Malformed reflection blob:");
}

uint64_t Read64(const ByteView& view, uint64_t at)
{
    if (at > view.Size() || view.Size() - at < 8)
        Malformed(at, view.Size());
    uint64_t value;
    std::memcpy(&value, view.Begin() + at, sizeof value);
    return value;
}

// [offset, offset + length) of view, or Malformed when it does not lie inside.
ByteView Cut(const ByteView& view, uint64_t offset, uint64_t length)
{
    if (offset > view.Size() || view.Size() - offset < length)
        Malformed(offset, view.Size());
    return ByteView(view, offset, length);
}

// count × size, or Malformed when the product cannot be the length of anything within extent.
uint64_t Span(uint64_t count, uint64_t size, uint64_t extent)
{
    if (size != 0 && count > extent / size)
        Malformed(count, extent / size);
    return count * size;
}

// Entry i of the n-entry offset table at region's start, as the range from it to the next entry (or to the
// region's end for the last).
ByteView TableEntry(const ByteView& region, uint64_t i, uint64_t n)
{
    if (i >= n)
        throw InvalidIndex(i, n, kTables, "");
    Span(n, 8, region.Size());
    const uint64_t begin = Read64(region, i * 8);
    const uint64_t end = i + 1 < n ? Read64(region, (i + 1) * 8) : region.Size();
    if (end < begin)
        Malformed(begin, end);
    return Cut(region, begin, end - begin);
}

// The writer owns the buffer the cursor views; this is the one place that writes through it.
void Put(ByteView& cursor, const void* bytes, uint64_t length)
{
    if (cursor.Size() < length)
        throw InvalidIndex(length, cursor.Size(), "blob buffer", "Reflection blob written past its size:");
    if (length)
        std::memcpy(const_cast<uint8_t*>(cursor.Begin()), bytes, length);
    cursor = cursor.SubViewFrom(length);
}

void PutOffset(const ByteView& table, uint64_t i, uint64_t value)
{
    std::memcpy(const_cast<uint8_t*>(table.Begin()) + i * 8, &value, sizeof value);
}

// Reserves an n-entry table at the cursor and returns the view of it.
ByteView Reserve(ByteView& cursor, uint64_t n)
{
    if (n > cursor.Size() / 8)
        throw InvalidIndex(n * 8, cursor.Size(), "blob buffer", "Reflection blob written past its size:");
    ByteView table(cursor, 0, n * 8);
    cursor = cursor.SubViewFrom(n * 8);
    return table;
}

uint64_t Distance(const ByteView& from, const ByteView& to)
{
    return static_cast<uint64_t>(to.Begin() - from.Begin());
}

} // namespace

namespace Field
{

ByteView BlobConnector::Element(uint64_t i) const
{
    if (i >= m_count)
        throw InvalidIndex(i, m_count, kTables, "");
    return Cut(m_elements, Span(i, m_elementSize, m_elements.Size()), m_elementSize);
}

ByteView BlobConnector::RestEntry(uint64_t i) const
{
    return TableEntry(m_rest, i, m_count);
}

ByteView BlobConnector::String(uint64_t i) const
{
    if (Read64(m_elements, Span(i, 8, m_elements.Size())) == 0)
        return {};
    ByteView text = RestEntry(i);
    // Readers take the text up to its NUL: one must be there, and be the last byte.
    if (text.Empty() || text.End()[-1] != 0)
        Malformed(text.Size(), text.Size());
    return text;
}

std::shared_ptr<Reflection::Structure::Adapter> BlobConnector::Structure(const StructureInfo& nested,
                                                                         uint64_t i) const
{
    ByteView tail = RestEntry(i);
    return std::make_shared<Reflection::Structure::BlobAdapter>(nested, Element(i), std::move(tail));
}

BlobAdapter::BlobAdapter(const FieldInfo& field, uint64_t count, ByteView elements, ByteView rest)
    : BlobConnector(field.elementSize, count, std::move(elements), std::move(rest)),
      Adapter(*this, field, count, m_elements.Begin() == nullptr)
{
}

} // namespace Field

namespace Structure
{

BlobConnector::BlobConnector(const StructureInfo& description, ByteView fixed, ByteView tail)
    : m_info(description), m_fixed(std::move(fixed)), m_tail(std::move(tail))
{
    if (m_fixed.Size() != description.size)
        Malformed(m_fixed.Size(), description.size);
}

std::unique_ptr<Reflection::Field::Adapter> BlobConnector::Field(const FieldInfo& field, uint64_t count) const
{
    ByteView region;
    if (field.HasSlot())
    {
        if (field.slot >= m_info.slotCount)
            throw InvalidIndex(field.slot, m_info.slotCount, kTables, "");
        region = TableEntry(m_tail, field.slot, m_info.slotCount);
    }
    if (field.isList)
    {
        if (Read64(m_fixed, field.offset) == 0)
            return std::make_unique<Reflection::Field::BlobAdapter>(field, count, ByteView(),
                                                                    std::move(region));
        const uint64_t length = Span(count, field.elementSize, region.Size());
        return std::make_unique<Reflection::Field::BlobAdapter>(field, count, ByteView(region, 0, length),
                                                                region.SubViewFrom(length));
    }
    const uint64_t length = Span(count, field.elementSize, m_fixed.Size());
    return std::make_unique<Reflection::Field::BlobAdapter>(field, count, Cut(m_fixed, field.offset, length),
                                                            std::move(region));
}

BlobAdapter::BlobAdapter(const StructureInfo& description, ByteView fixed, ByteView tail)
    : BlobConnector(description, std::move(fixed), std::move(tail)),
      Adapter(*static_cast<BlobConnector*>(this), description)
{
}

} // namespace Structure

namespace Structure
{

uint64_t Adapter::BlobTailSize() const
{
    uint64_t size = 8 * m_description.slotCount;
    for (const FieldInfo* field : m_description.fieldList)
    {
        // Only slotted fields have a tail; the others need no adapter at all.
        const Reflection::Field::Adapter* adapter = field->HasSlot() ? FieldAdapter(*field) : nullptr;
        if (!adapter || adapter->IsAbsent())
            continue;
        if (field->isList)
            size += adapter->Connector().Data().Size();
        if (field->nested)
            for (uint64_t i = 0; i < adapter->Count(); ++i)
                size += 8 + adapter->Nested(i)->BlobTailSize();
        if (field->type == Type::String)
            for (uint64_t i = 0; i < adapter->Count(); ++i)
                size += 8 + adapter->View(i).Size();
    }
    return size;
}

void Adapter::WriteBlobTail(ByteView& cursor) const
{
    const ByteView start = cursor;
    const ByteView slots = Reserve(cursor, m_description.slotCount);
    for (const FieldInfo* field : m_description.fieldList)
    {
        if (!field->HasSlot())
            continue;
        PutOffset(slots, field->slot, Distance(start, cursor));
        const Reflection::Field::Adapter* adapter = FieldAdapter(*field);
        if (!adapter || adapter->IsAbsent())
            continue;
        if (field->isList)
        {
            const ByteView data = adapter->Connector().Data();
            Put(cursor, data.Begin(), data.Size());
        }
        if (field->nested)
        {
            const ByteView tableStart = cursor;
            const ByteView table = Reserve(cursor, adapter->Count());
            for (uint64_t i = 0; i < adapter->Count(); ++i)
            {
                PutOffset(table, i, Distance(tableStart, cursor));
                adapter->Nested(i)->WriteBlobTail(cursor);
            }
        }
        if (field->type == Type::String)
        {
            const ByteView tableStart = cursor;
            const ByteView table = Reserve(cursor, adapter->Count());
            for (uint64_t i = 0; i < adapter->Count(); ++i)
            {
                PutOffset(table, i, Distance(tableStart, cursor));
                const ByteView text = adapter->View(i);
                Put(cursor, text.Begin(), text.Size());
            }
        }
    }
}

ByteView MakeBlob(const Reflection::Structure::Adapter& adapter)
{
    const ByteView own = adapter.Connector().Data();
    const uint64_t fixedSize = adapter.Info().size;
    if (own.Size() != fixedSize)
        Malformed(own.Size(), fixedSize);
    const uint64_t length = fixedSize + adapter.BlobTailSize();
    std::shared_ptr<uint8_t[]> buffer = std::make_shared<uint8_t[]>(length);
    ByteView blob(ByteView::Owner(buffer, buffer.get()), buffer.get(), length);
    ByteView cursor = blob;
    Put(cursor, own.Begin(), fixedSize);
    adapter.WriteBlobTail(cursor);
    return blob;
}

std::shared_ptr<BlobAdapter> MakeBlobAdapter(const StructureInfo& description, ByteView blob)
{
    if (blob.Begin() == nullptr || blob.Begin() >= blob.End())
        return nullptr;
    if (blob.Size() < description.size)
        Malformed(blob.Size(), description.size);
    ByteView fixed(blob, 0, description.size);
    return std::make_shared<BlobAdapter>(description, std::move(fixed), blob.SubViewFrom(description.size));
}

BlobCopy MakeBlobCopy(const Reflection::Structure::Adapter& adapter)
{
    BlobCopy copy;
    copy.Blob = MakeBlob(adapter);
    copy.View = copy.Blob;
    copy.Adapter = MakeBlobAdapter(adapter.Info(), copy.View);
    return copy;
}

} // namespace Structure

} // namespace Qor::Reflection
