// Adapters over one value of a described structure, and the connectors that read it in native memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reflection/Reflection.h"

namespace Qor::Reflection
{

namespace Structure
{
class Adapter;
}

namespace Field
{

// Where a field's elements lie. Slot order: Element, Data, String, IsBlob, Structure, destructor.
class IConnector
{
public:
    virtual ByteView Element(uint64_t i) const = 0;
    virtual ByteView Data() const = 0;
    // The text pointer element i reaches, with its NUL; empty for a null pointer.
    virtual ByteView String(uint64_t i) const = 0;
    virtual bool IsBlob() const = 0;
    virtual std::shared_ptr<Reflection::Structure::Adapter> Structure(const StructureInfo& nested,
                                                                      uint64_t i) const = 0;
    virtual ~IConnector() = default;
};

// One field of one value: its element count, whether its data can be reached, and its elements.
class Adapter
{
public:
    Adapter(const IConnector& connector, const FieldInfo& field, uint64_t count, bool absent);
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;
    virtual ~Adapter();

    uint64_t Value(uint64_t i) const;
    ByteView View(uint64_t i) const;
    // Null for a field without a nested structure or whose data is absent; owned by this adapter.
    const Reflection::Structure::Adapter* Nested(uint64_t i) const;
    bool IsEmpty() const;

    uint64_t Count() const { return m_count; }
    bool IsAbsent() const { return m_absent; }
    const FieldInfo& Info() const { return m_field; }
    const IConnector& Connector() const { return m_connector; }

private:
    const IConnector& m_connector;
    const FieldInfo& m_field;
    uint64_t m_count;
    bool m_absent;
    // One slot per element, made on the first Nested call only: a count read from a value must not size an
    // allocation for data that is not there.
    mutable std::vector<std::shared_ptr<Reflection::Structure::Adapter>> m_nested;
};

class NativeConnector : public IConnector
{
public:
    NativeConnector(uint64_t elementSize, ByteView data) : m_elementSize(elementSize), m_data(std::move(data))
    {
    }

    ByteView Element(uint64_t i) const override;
    ByteView Data() const override { return m_data; }
    ByteView String(uint64_t i) const override;
    bool IsBlob() const override { return false; }
    std::shared_ptr<Reflection::Structure::Adapter> Structure(const StructureInfo& nested,
                                                              uint64_t i) const override;

protected:
    uint64_t m_elementSize;
    ByteView m_data;
};

class NativeAdapter : public NativeConnector, public Adapter
{
public:
    NativeAdapter(const FieldInfo& field, uint64_t count, ByteView data);
};

} // namespace Field

namespace Structure
{

// Where a structure's bytes lie. Slot order: Data, Field, CountValue, CountEquals, destructor.
class IConnector
{
public:
    virtual ByteView Data() const = 0;
    virtual std::unique_ptr<Reflection::Field::Adapter> Field(const FieldInfo& field,
                                                              uint64_t count) const = 0;
    virtual uint64_t CountValue(const Reflection::Field::Adapter& adapter) const;
    virtual bool CountEquals(uint64_t value, const Reflection::Field::Adapter& adapter) const;
    virtual ~IConnector() = default;
};

// One value of a described structure: which fields it has, and their adapters, made on first use.
class Adapter
{
public:
    Adapter(const IConnector& connector, const StructureInfo& description);
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;
    virtual ~Adapter();

    // The i-th present field; std::out_of_range past the present fields.
    const Reflection::Field::Adapter& Member(size_t i) const;
    // Null when the field is not present in this value.
    const Reflection::Field::Adapter* FieldAdapter(const FieldInfo& field) const;
    bool IsPresent(const FieldInfo& field) const;

    size_t PresentCount() const { return m_present.size(); }
    const std::vector<uint64_t>& PresentFields() const { return m_present; }
    const StructureInfo& Info() const { return m_description; }
    const IConnector& Connector() const { return m_connector; }

    // The flattened form (see Blob.h): the length of this value's tail, and its writer.
    uint64_t BlobTailSize() const;
    void WriteBlobTail(ByteView& cursor) const;

private:
    const Reflection::Field::Adapter& Make(const FieldInfo& field) const;

    const IConnector& m_connector;
    const StructureInfo& m_description;
    mutable std::vector<std::unique_ptr<Reflection::Field::Adapter>> m_fields;
    std::vector<uint64_t> m_present;
};

class NativeConnector : public IConnector
{
public:
    explicit NativeConnector(ByteView data) : m_data(std::move(data)) {}

    ByteView Data() const override { return m_data; }
    std::unique_ptr<Reflection::Field::Adapter> Field(const FieldInfo& field, uint64_t count) const override;

protected:
    ByteView m_data;
};

// A structure in process memory, read in place; the caller keeps it and all it points to alive.
class NativeAdapter : public NativeConnector, public Adapter
{
public:
    NativeAdapter(const StructureInfo& description, const void* native);
    NativeAdapter(const StructureInfo& description, ByteView data);
};

} // namespace Structure

} // namespace Qor::Reflection
