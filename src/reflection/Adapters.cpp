// Structure and field adapters, and the native connectors over process memory.
#include "reflection/Adapters.h"

#include <cstring>

namespace Qor::Reflection
{

namespace
{

bool ViewEmpty(const ByteView& view)
{
    return view.Begin() == nullptr || view.Begin() >= view.End();
}

uint64_t ReadPointer(const uint8_t* at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

namespace Field
{

Adapter::Adapter(const IConnector& connector, const FieldInfo& field, uint64_t count, bool absent)
    : m_connector(connector), m_field(field), m_count(count), m_absent(absent)
{
}

Adapter::~Adapter() = default;

uint64_t Adapter::Value(uint64_t i) const
{
    if (m_field.nested || m_field.type == Type::String)
        return 0;
    if (i >= m_count)
        throw InvalidArrayIndex(*this, i);
    const ByteView element = m_absent ? ByteView() : m_connector.Element(i);
    if (ViewEmpty(element))
        return 0;
    if (m_field.enumeration)
        return m_field.enumeration->ReadValue(element);
    return ReadScalar(m_field.type, element);
}

ByteView Adapter::View(uint64_t i) const
{
    if (i >= m_count)
        throw InvalidArrayIndex(*this, i);
    if (m_absent)
        return {};
    return m_field.type == Type::String ? m_connector.String(i) : m_connector.Element(i);
}

const Reflection::Structure::Adapter* Adapter::Nested(uint64_t i) const
{
    if (i >= m_count)
        throw InvalidArrayIndex(*this, i);
    if (!m_field.nested || m_absent)
        return nullptr;
    if (m_nested.empty())
        m_nested.resize(m_count);
    if (!m_nested[i])
        m_nested[i] = m_connector.Structure(*m_field.nested, i);
    return m_nested[i].get();
}

bool Adapter::IsEmpty() const
{
    return m_absent || m_count == 0 || ViewEmpty(m_connector.Data());
}

ByteView NativeConnector::Element(uint64_t i) const
{
    return ByteView(m_data, i * m_elementSize, m_elementSize);
}

ByteView NativeConnector::String(uint64_t i) const
{
    const auto* text = reinterpret_cast<const uint8_t*>(ReadPointer(m_data.Begin() + i * 8));
    if (!text)
        return {};
    return ByteView({}, text, std::strlen(reinterpret_cast<const char*>(text)) + 1);
}

std::shared_ptr<Reflection::Structure::Adapter> NativeConnector::Structure(const StructureInfo& nested,
                                                                           uint64_t i) const
{
    return std::make_shared<Reflection::Structure::NativeAdapter>(nested, Element(i));
}

NativeAdapter::NativeAdapter(const FieldInfo& field, uint64_t count, ByteView data)
    : NativeConnector(field.elementSize, std::move(data)),
      Adapter(*this, field, count, m_data.Begin() == nullptr)
{
}

} // namespace Field

namespace Structure
{

uint64_t IConnector::CountValue(const Reflection::Field::Adapter& adapter) const
{
    return adapter.Value(0);
}

bool IConnector::CountEquals(uint64_t value, const Reflection::Field::Adapter& adapter) const
{
    return value == CountValue(adapter);
}

Adapter::Adapter(const IConnector& connector, const StructureInfo& description)
    : m_connector(connector), m_description(description), m_fields(description.FieldCount())
{
    m_present.reserve(description.FieldCount());
    for (const FieldInfo* field : description.fieldList)
        if (IsPresent(*field))
            m_present.push_back(field->index);
}

Adapter::~Adapter() = default;

const Reflection::Field::Adapter& Adapter::Member(size_t i) const
{
    return Make(m_description.FieldAt(m_present.at(i)));
}

const Reflection::Field::Adapter* Adapter::FieldAdapter(const FieldInfo& field) const
{
    if (field.index >= m_fields.size())
        throw std::out_of_range("field index outside the structure's fields");
    if (m_fields[field.index])
        return m_fields[field.index].get();
    return IsPresent(field) ? &Make(field) : nullptr;
}

bool Adapter::IsPresent(const FieldInfo& field) const
{
    if (!field.selectorField)
        return true;
    if (!IsPresent(*field.selectorField))
        return false;
    const Reflection::Field::Adapter& selector = Make(*field.selectorField);
    if (selector.IsEmpty())
        return false;
    return m_connector.CountEquals(field.selectorValue, selector);
}

const Reflection::Field::Adapter& Adapter::Make(const FieldInfo& field) const
{
    std::unique_ptr<Reflection::Field::Adapter>& slot = m_fields.at(field.index);
    if (slot)
        return *slot;
    uint64_t count = field.arrayCount;
    if (field.countField)
    {
        const Reflection::Field::Adapter* counter =
            IsPresent(*field.countField) ? &Make(*field.countField) : nullptr;
        count = counter && !counter->IsEmpty() ? field.arrayCount * m_connector.CountValue(*counter) : 0;
    }
    slot = m_connector.Field(field, count);
    return *slot;
}

std::unique_ptr<Reflection::Field::Adapter> NativeConnector::Field(const FieldInfo& field,
                                                                   uint64_t count) const
{
    const uint64_t length = count * field.elementSize;
    if (field.isList)
    {
        const auto* target = reinterpret_cast<const uint8_t*>(ReadPointer(m_data.Begin() + field.offset));
        return std::make_unique<Reflection::Field::NativeAdapter>(
            field, count, target ? ByteView({}, target, length) : ByteView());
    }
    return std::make_unique<Reflection::Field::NativeAdapter>(field, count,
                                                              ByteView(m_data, field.offset, length));
}

NativeAdapter::NativeAdapter(const StructureInfo& description, const void* native)
    : NativeAdapter(description, ByteView({}, static_cast<const uint8_t*>(native), description.size))
{
}

NativeAdapter::NativeAdapter(const StructureInfo& description, ByteView data)
    : NativeConnector(std::move(data)), Adapter(*static_cast<NativeConnector*>(this), description)
{
}

} // namespace Structure

} // namespace Qor::Reflection
