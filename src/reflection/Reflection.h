// Qor::Reflection: run-time descriptions of native structures and enumerations, scalar readers, exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vastel/DataView.h"

// The reflection layer's exception classes outside Qor::Reflection.
class InvalidOperation : public std::logic_error
{
public:
    explicit InvalidOperation(const std::string& message) : std::logic_error(message) {}
};

class InvalidEnumeration : public InvalidOperation
{
public:
    // enumName is the qualified C++ name without "enum "; the message adds it.
    InvalidEnumeration(int64_t value, std::string_view enumName, std::string_view context);
};

class InvalidIndex : public std::out_of_range
{
public:
    InvalidIndex(uint64_t index, uint64_t count, std::string_view container, std::string_view context);
};

namespace Qor::Reflection
{

enum class Type : uint32_t
{
    None = 0,
    Bool = 1,
    Float = 2,
    Double = 3,
    Int8 = 4,
    Int16 = 5,
    Int32 = 6,
    Int64 = 7,
    UInt8 = 8,
    UInt16 = 9,
    UInt32 = 10,
    UInt64 = 11,
    String = 12,
    // An eight-byte value without further meaning; no registration uses it.
    Raw64 = 13,
};

enum class FieldHint : uint32_t
{
    None = 0,
    Pointer = 1,
    BitMask = 2,
};

class InvalidType : public InvalidEnumeration
{
public:
    InvalidType(Type code, std::string_view context);
};

namespace Field
{
class Adapter;
}

class InvalidArrayIndex : public InvalidIndex
{
public:
    InvalidArrayIndex(const Field::Adapter& adapter, uint64_t index);
};

// Bytes of one element of a scalar type code; InvalidType above 13.
size_t FieldTypeSize(Type type);
// The first bytes of element read as the code says, widened to 64 bits; the caller guarantees the view
// holds FieldTypeSize(type) bytes.
uint64_t ReadScalar(Type type, const ByteView& element);

class EnumerationInfo
{
public:
    struct Entry
    {
        const char* name;
        uint64_t value;
    };

    EnumerationInfo(std::string name, size_t size);
    EnumerationInfo(const EnumerationInfo&) = delete;
    EnumerationInfo& operator=(const EnumerationInfo&) = delete;

    void AddEnumerator(std::string name, uint64_t value);
    // The first min(size, view length) bytes, little-endian, zero-extended.
    uint64_t ReadValue(const ByteView& view) const;

    std::string name;
    uint64_t size;
    std::vector<Entry> entries;
    std::set<std::string> names;
};

class StructureInfo;

class FieldInfo
{
public:
    FieldInfo(StructureInfo& owner, std::string name, uint64_t offset, uint64_t index);
    FieldInfo(const FieldInfo&) = delete;
    FieldInfo& operator=(const FieldInfo&) = delete;

    void SetTypeName(std::string text) { typeName = std::move(text); }
    void MarkList();
    void SetCountField(FieldInfo& count);
    void SetSelector(FieldInfo& selector, uint64_t value);
    // Lists, texts and nested structures own a slot of the flattened form.
    bool HasSlot() const { return isList || type == Type::String || nested != nullptr; }

    std::string name;
    std::string typeName;
    const StructureInfo* nested = nullptr;
    const EnumerationInfo* enumeration = nullptr;
    Type type = Type::None;
    uint64_t offset = 0;
    uint64_t elementSize = 0;
    FieldHint hint = FieldHint::None;
    uint64_t arrayCount = 1;
    bool isList = false;
    StructureInfo* owner;
    uint64_t index;
    uint64_t slot = 0;
    const FieldInfo* countField = nullptr;
    const FieldInfo* selectorField = nullptr;
    bool isCount = false;
    bool isSelector = false;
    uint64_t selectorValue = 0;
};

class StructureInfo
{
public:
    struct CountLink
    {
        uint64_t countField;
        uint64_t listField;
    };
    struct SelectorLink
    {
        uint64_t selectorField;
        uint64_t memberField;
        uint64_t value;
    };

    StructureInfo(std::string name, size_t size);
    StructureInfo(const StructureInfo&) = delete;
    StructureInfo& operator=(const StructureInfo&) = delete;

    FieldInfo& AddField(std::string name, size_t offset, Type type);
    FieldInfo& AddNestedField(std::string name, size_t offset, const StructureInfo& nested);
    FieldInfo& AddEnumField(std::string name, size_t offset, const EnumerationInfo& enumeration);

    uint64_t FieldCount() const { return fieldList.size(); }
    const FieldInfo& FieldAt(uint64_t i) const { return *fieldList.at(i); }
    void RenumberSlots();

    std::string name;
    uint64_t size;
    uint64_t slotCount = 0;
    // A deque never moves its elements when more are added; fields and adapters point at them.
    std::deque<FieldInfo> fields;
    std::vector<FieldInfo*> fieldList;
    std::vector<CountLink> countLinks;
    std::vector<SelectorLink> selectorLinks;

private:
    FieldInfo& Append(std::string name, size_t offset);
};

} // namespace Qor::Reflection
