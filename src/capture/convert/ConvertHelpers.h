// Building blocks of the converters: arena blocks for optional sub-messages, bounded array copies,
// checked counts and sizes, output slots. Private to the converters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "capture/convert/Converters.h"
#include "convert/ConvertUnions.h"
#include "runtime/log/Log.h"

// Passes an overloaded converter where a callable is expected.
#define VASTEL_CONVERTER(name) [](auto& c, auto& a, const auto& m, auto& d) { return name(c, a, m, d); }

namespace serializer::convert_detail
{

// The live object of an id, as the member's interface type.
template <class Interface> Interface* FindObject(vastel::ObjectMap& context, uint64_t id)
{
    return static_cast<Interface*>(context.Find(id));
}

// The members after a method's parameters: the called object and, when the call has one, the result.
template <class Message, class Args>
void ConvertSelfAndResult(vastel::ObjectMap& context, const Message& message, Args& args)
{
    args.self = FindObject<std::remove_pointer_t<decltype(args.self)>>(context, message._self());
    if constexpr (requires { args.return_value; })
    {
        GetEnumValue(message._return_value(), args.return_value);
    }
}

// A new arena block holding the converted sub-message when it is present, null otherwise.
template <class Native, class Message, class Convert>
Native* NewConverted(vastel::ObjectMap& context, NativeArgsArena& arena, bool present, const Message& message,
                     Convert convert)
{
    if (!present)
    {
        return nullptr;
    }
    Native* block = arena.New<Native>();
    convert(context, arena, message, *block);
    return block;
}

// An arena array with one converted element per element of the repeated field, null when it is empty.
template <class Native, class Repeated, class Convert>
Native* NewConvertedArray(vastel::ObjectMap& context, NativeArgsArena& arena, const Repeated& repeated,
                          Convert convert)
{
    if (repeated.empty())
    {
        return nullptr;
    }
    Native* block = arena.New<Native>(static_cast<std::size_t>(repeated.size()));
    for (int i = 0; i < repeated.size(); ++i)
    {
        convert(context, arena, repeated.Get(i), block[i]);
    }
    return block;
}

// An arena copy of a repeated scalar field, each element narrowed to the native type; null when empty.
template <class Native, class Repeated>
Native* NewScalarArray(NativeArgsArena& arena, const Repeated& repeated)
{
    if (repeated.empty())
    {
        return nullptr;
    }
    Native* block = arena.New<Native>(static_cast<std::size_t>(repeated.size()));
    for (int i = 0; i < repeated.size(); ++i)
    {
        block[i] = static_cast<Native>(repeated.Get(i));
    }
    return block;
}

// An 8-byte null slot for an object output when its field is present.
inline void** NewOutputSlot(NativeArgsArena& arena, bool present)
{
    if (!present)
    {
        return nullptr;
    }
    void** slot = arena.New<void*>();
    *slot = nullptr;
    return slot;
}

// A block holding a captured scalar output when its field is present.
template <class Native, class Value> Native* NewScalar(NativeArgsArena& arena, bool present, Value value)
{
    if (!present)
    {
        return nullptr;
    }
    Native* block = arena.New<Native>();
    *block = static_cast<Native>(value);
    return block;
}

// The number of elements a fixed native array takes from a repeated field; the surplus is dropped.
inline int FixedCount(int present, std::size_t capacity, const char* what)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (present > static_cast<int>(capacity))
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           std::string(what) + ": " + std::to_string(present) +
                               " elements for a native array of " + std::to_string(capacity) +
                               "; the surplus is dropped");
        return static_cast<int>(capacity);
    }
    return present;
}

// A count that a consumer bounds its reads by: at most the elements converted.
template <class Count> Count CheckedCount(uint64_t captured, uint64_t converted, const char* what)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (captured > converted)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           std::string(what) + ": count " + std::to_string(captured) + " but " +
                               std::to_string(converted) + " elements captured; using " +
                               std::to_string(converted));
        return static_cast<Count>(converted);
    }
    return static_cast<Count>(captured);
}

// A size of bytes used in place: at most the bytes the message carries.
template <class Size>
Size CheckedSize(uint64_t captured, bool present, const std::string& bytes, const char* what)
{
    return CheckedCount<Size>(captured, present ? bytes.size() : 0, what);
}

// A scalar field into its native member, narrowed to the member's type (the schema widens small integers).
template <class Native, class Value> void CopyScalar(Native& destination, Value value)
{
    destination = static_cast<Native>(value);
}

// A count member: at most the elements converted (or the length of the fixed array it counts).
template <class Count>
void CopyCount(Count& destination, uint64_t captured, uint64_t converted, const char* what)
{
    destination = CheckedCount<Count>(captured, converted, what);
}

// A byte length member of bytes used in place: at most the bytes the message carries.
template <class Size>
void CopySize(Size& destination, uint64_t captured, bool present, const std::string& bytes, const char* what)
{
    destination = CheckedSize<Size>(captured, present, bytes, what);
}

// An output count beside an output array: a size query (no array) keeps the count as captured;
// with the array the count is at most its elements.
inline UINT* NewOutputCount(NativeArgsArena& arena, bool present, uint32_t captured, int elements,
                            const char* what)
{
    if (!present)
    {
        return nullptr;
    }
    const uint32_t value = elements == 0 ? captured : CheckedCount<uint32_t>(captured, elements, what);
    return NewScalar<UINT>(arena, true, value);
}

// The address of a bytes or narrow text field used in place, null when absent.
inline const char* InPlace(bool present, const std::string& bytes)
{
    return present ? bytes.data() : nullptr;
}

} // namespace serializer::convert_detail
