// Descriptions of structures and enumerations, the scalar readers and the reflection exceptions.
#include "reflection/Reflection.h"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "reflection/Adapters.h"

namespace
{

std::string Lead(std::string_view context)
{
    return context.empty() ? std::string() : std::string(context) + " ";
}

constexpr std::string_view kApplyType = "Unable to apply reflection field type.";

} // namespace

InvalidEnumeration::InvalidEnumeration(int64_t value, std::string_view enumName, std::string_view context)
    : InvalidOperation(fmt::format("{}Unexpected {} enumeration value: {}.", Lead(context),
                                   "enum " + std::string(enumName), value))
{
}

InvalidIndex::InvalidIndex(uint64_t index, uint64_t count, std::string_view container,
                           std::string_view context)
    : std::out_of_range(fmt::format("{}Invalid index {} requested of {} stored items in {}.", Lead(context),
                                    index, count, container))
{
}

namespace Qor::Reflection
{

InvalidType::InvalidType(Type code, std::string_view context)
    : InvalidEnumeration(static_cast<int64_t>(static_cast<uint32_t>(code)), "Qor::Reflection::Type", context)
{
}

InvalidArrayIndex::InvalidArrayIndex(const Field::Adapter& adapter, uint64_t index)
    : InvalidIndex(index, adapter.Count(), adapter.Info().name, "Out of reflection field array range: ")
{
}

size_t FieldTypeSize(Type type)
{
    switch (type)
    {
    case Type::None:
        return 0;
    case Type::Bool:
    case Type::Int8:
    case Type::UInt8:
        return 1;
    case Type::Int16:
    case Type::UInt16:
        return 2;
    case Type::Float:
    case Type::Int32:
    case Type::UInt32:
        return 4;
    case Type::Double:
    case Type::Int64:
    case Type::UInt64:
    case Type::String:
    case Type::Raw64:
        return 8;
    }
    throw InvalidType(type, kApplyType);
}

namespace
{

template <typename T> T Load(const ByteView& element)
{
    T value;
    std::memcpy(&value, element.Begin(), sizeof value);
    return value;
}

// Truncation toward zero into 64 bits: values from 2^63 keep their top bit, negative values wrap. What has no
// 64-bit truncation (NaN, infinities, magnitudes from 2^64) gives the processor's "indefinite" value instead
// of undefined behaviour.
uint64_t TruncateToUInt64(double value)
{
    constexpr double kTwo63 = 9223372036854775808.0;
    constexpr uint64_t kTopBit = uint64_t{1} << 63;
    if (std::isnan(value) || value >= 2 * kTwo63 || value < -kTwo63)
        return kTopBit;
    if (value >= kTwo63)
        return static_cast<uint64_t>(static_cast<int64_t>(value - kTwo63)) | kTopBit;
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

} // namespace

uint64_t ReadScalar(Type type, const ByteView& element)
{
    switch (type)
    {
    case Type::None:
        return 0;
    case Type::Bool:
    case Type::UInt8:
        return Load<uint8_t>(element);
    case Type::Float:
        return TruncateToUInt64(Load<float>(element));
    case Type::Double:
        return TruncateToUInt64(Load<double>(element));
    case Type::Int8:
        return static_cast<uint64_t>(static_cast<int64_t>(Load<int8_t>(element)));
    case Type::Int16:
        return static_cast<uint64_t>(static_cast<int64_t>(Load<int16_t>(element)));
    case Type::Int32:
        return static_cast<uint64_t>(static_cast<int64_t>(Load<int32_t>(element)));
    case Type::UInt16:
        return Load<uint16_t>(element);
    case Type::UInt32:
        return Load<uint32_t>(element);
    case Type::Int64:
    case Type::UInt64:
    case Type::String:
    case Type::Raw64:
        return Load<uint64_t>(element);
    }
    throw InvalidType(type, kApplyType);
}

EnumerationInfo::EnumerationInfo(std::string name_, size_t size_)
    : name(std::move(name_)), size(size_ > 8 ? 8 : size_)
{
}

void EnumerationInfo::AddEnumerator(std::string text, uint64_t value)
{
    const auto stored = names.insert(std::move(text)).first;
    entries.push_back({stored->c_str(), value});
}

uint64_t EnumerationInfo::ReadValue(const ByteView& view) const
{
    const uint64_t n = view.Size() < size ? view.Size() : size;
    uint64_t value = 0;
    for (uint64_t i = 0; i < n; ++i)
        value |= uint64_t{view.Begin()[i]} << (8 * i);
    return value;
}

FieldInfo::FieldInfo(StructureInfo& owner_, std::string name_, uint64_t offset_, uint64_t index_)
    : name(std::move(name_)), offset(offset_), owner(&owner_), index(index_)
{
}

void FieldInfo::MarkList()
{
    isList = true;
    owner->RenumberSlots();
}

void FieldInfo::SetCountField(FieldInfo& count)
{
    owner->countLinks.push_back({count.index, index});
    count.isCount = true;
    countField = &count;
}

void FieldInfo::SetSelector(FieldInfo& selector, uint64_t value)
{
    owner->selectorLinks.push_back({selector.index, index, value});
    selector.isSelector = true;
    selectorField = &selector;
    selectorValue = value;
}

StructureInfo::StructureInfo(std::string name_, size_t size_) : name(std::move(name_)), size(size_) {}

FieldInfo& StructureInfo::Append(std::string fieldName, size_t offset)
{
    FieldInfo& field = fields.emplace_back(*this, std::move(fieldName), offset, fields.size());
    fieldList.push_back(&field);
    return field;
}

FieldInfo& StructureInfo::AddField(std::string fieldName, size_t offset, Type type)
{
    const size_t elementSize = FieldTypeSize(type); // raises before anything is added
    FieldInfo& field = Append(std::move(fieldName), offset);
    field.type = type;
    field.elementSize = elementSize;
    if (type == Type::String)
        RenumberSlots();
    return field;
}

FieldInfo& StructureInfo::AddNestedField(std::string fieldName, size_t offset,
                                         const StructureInfo& nestedInfo)
{
    FieldInfo& field = Append(std::move(fieldName), offset);
    field.nested = &nestedInfo;
    field.elementSize = nestedInfo.size;
    RenumberSlots();
    return field;
}

FieldInfo& StructureInfo::AddEnumField(std::string fieldName, size_t offset,
                                       const EnumerationInfo& enumeration)
{
    FieldInfo& field = Append(std::move(fieldName), offset);
    field.enumeration = &enumeration;
    field.elementSize = enumeration.size;
    return field;
}

void StructureInfo::RenumberSlots()
{
    uint64_t n = 0;
    for (FieldInfo* field : fieldList)
        field->slot = field->HasSlot() ? n++ : 0;
    slotCount = n;
}

} // namespace Qor::Reflection
