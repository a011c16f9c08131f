// The value-tree key constants and the value type codes, built once in their stated order.
#include "reflection/VariantTreeKeys.h"

#include <array>
#include <typeinfo>
#include <vector>

namespace Qor
{

namespace
{

constexpr std::array<const char*, kTreeKeyCount> kTreeKeyTexts = {
    "", "call-description", "desc-holder", "value-type", "item", "value", "value", "action", "id", "apilog",
    "apicall", "apicalls", "states", "types", "stack_trace", "type-id", "is-expanded", "group", "state",
    "index", "_is-editable", "_is-visible", "in-caption", "min-value", "max-value", "type", "count",
    "custom-caption", "ui-index-range", "call-range", "event-range", "metric-descriptor", "metric-total",
    "struct Range", "call-statistic", "name", "type", "clamped-range",
    // The reference platform's native type names, as its runtime type information spells them.
    "signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int", "__int64",
    "unsigned __int64", "bool", "float", "double", "bool", "int8", "uint8", "int16", "uint16", "int32",
    "uint32", "int64", "uint64", "float", "double", "enum", "bitmask8", "bitmask32", "bitmask64", "hash64",
    "class Metric::Value",
    "class std::vector<class Metric::Value,class std::allocator<class Metric::Value> >"};
static_assert(kTreeKeyTexts.size() == 67);

const std::vector<VariantTreeKey>& Constants()
{
    static const std::vector<VariantTreeKey> constants = []
    {
        std::vector<VariantTreeKey> keys;
        keys.reserve(kTreeKeyCount);
        for (const char* text : kTreeKeyTexts)
            keys.emplace_back(text);
        return keys;
    }();
    return constants;
}

template <typename T> std::pair<std::string, int32_t> Code(int32_t code)
{
    return {typeid(T).name(), code};
}

} // namespace

const VariantTreeKey& TreeKeyConstant(TreeKey key)
{
    return Constants().at(static_cast<size_t>(key));
}

const std::map<std::string, int32_t>& ValueTypeCodes()
{
    // Keyed by the types themselves: here the 64-bit integers are the fixed-width types, and where `long` is
    // one of them it shares that type's name, so the type listed first keeps its code.
    static const std::map<std::string, int32_t> codes = []
    {
        std::map<std::string, int32_t> map;
        for (auto& entry : {Code<bool>(0), Code<unsigned char>(1), Code<signed char>(2),
                            Code<unsigned int>(3), Code<int>(4), Code<uint64_t>(5), Code<int64_t>(6),
                            Code<long>(7), Code<float>(8), Code<double>(8)})
            map.insert(entry);
        return map;
    }();
    return codes;
}

void InitVariantTreeIdentifiers()
{
    Constants();
    ValueTypeCodes();
}

} // namespace Qor
