// Value-tree identifiers: key records with their FNV-1a hash, the constants that exist from load, and the
// map from a value's runtime type name to the code the state instance files it under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vastel/VariantTreeKey.h"

namespace Qor
{

// The key constants, in their load order: value-tree identifiers, native type names, portable type names,
// metric value type names. A second constant of the same text carries a digit.
enum class TreeKey : size_t
{
    Empty,
    CallDescription,
    DescHolder,
    ValueType,
    Item,
    Value,
    Value2,
    Action,
    Id,
    ApiLog,
    ApiCall,
    ApiCalls,
    States,
    Types,
    StackTrace,
    TypeId,
    IsExpanded,
    Group,
    State,
    Index,
    IsEditable,
    IsVisible,
    InCaption,
    MinValue,
    MaxValue,
    Type,
    Count,
    CustomCaption,
    UiIndexRange,
    CallRange,
    EventRange,
    MetricDescriptor,
    MetricTotal,
    StructRange,
    CallStatistic,
    Name,
    Type2,
    ClampedRange,
    NativeSignedChar,
    NativeUnsignedChar,
    NativeShort,
    NativeUnsignedShort,
    NativeInt,
    NativeUnsignedInt,
    NativeInt64,
    NativeUnsignedInt64,
    NativeBool,
    NativeFloat,
    NativeDouble,
    Bool,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    Enum,
    BitMask8,
    BitMask32,
    BitMask64,
    Hash64,
    MetricValue,
    MetricValueVector,
    Count_
};

inline constexpr size_t kTreeKeyCount = static_cast<size_t>(TreeKey::Count_);

// The constant of that identifier; every constant is a distinct object, also where texts repeat.
const VariantTreeKey& TreeKeyConstant(TreeKey key);

// Runtime type name (std::type_info::name) to type code; exact lookup, `at` throws on other types.
const std::map<std::string, int32_t>& ValueTypeCodes();

// Builds the key constants and the type-code map now; the library's load order calls it.
void InitVariantTreeIdentifiers();

} // namespace Qor
