// The node rules every describer follows: one pushed node per argument, named and typed as the header
// writes them, with the value kind its C type gives. Generated describers are sequences of these calls.
#pragma once

#include "describe/DescribeContext.h"
#include "describe/ValueTextRules.h"
#include "vastel/CallParam.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace serializer::proto::windows
{
class PROTO_HRESULT;
}

namespace vastel::describe
{

// One node for the lifetime of the object: pushed, named and typed on construction, popped at the end.
class Node
{
public:
    Node(CallParamWriter& writer, std::string_view name, std::string_view type);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

private:
    CallParamWriter& m_writer;
};

inline constexpr uint64_t kTextBuffer = 4096;
inline constexpr uint64_t kUnionTextBuffer = 255;

// Room for the children a describer is about to write below the current node.
void Reserve(CallParamWriter& w, size_t count);

void Empty(CallParamWriter& w, std::string_view name, std::string_view type);

void Unsigned(CallParamWriter& w, std::string_view name, std::string_view type, uint64_t value);

// An unsigned field zero-extended; a pointer whose buffer the capture keeps as bytes has no address left
// to show and reads as 0.
template <class T> uint64_t AsUnsigned(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return 0;
    else
        return static_cast<uint64_t>(value);
}

void Signed(CallParamWriter& w, std::string_view name, std::string_view type, int64_t value);

void Float(CallParamWriter& w, std::string_view name, std::string_view type, float value);

// Narrow text: the captured bytes unchanged; an absent string leaves the node without a value.
void Text(CallParamWriter& w, std::string_view name, std::string_view type, bool present,
          const std::string& bytes);

// Wide text: UTF-16LE units of the captured field, up to a zero unit or the field's end.
void WideText(CallParamWriter& w, std::string_view name, std::string_view type, bool present,
              const std::string& bytes);

// Data pointers show no data.
void Raw(CallParamWriter& w, std::string_view name, std::string_view type);

// The object-name row after a resource: the handle, then the name when the object has one.
void NameRow(CallParamWriter& w, std::string_view name, std::string_view type, uint64_t handle,
             const DescribeContext& ctx);

// A transition barrier's subresource: the name of "all subresources", other values as numbers.
void Subresource(CallParamWriter& w, std::string_view name, std::string_view type, uint32_t value);

// An enumeration, flag or result value in the text families: the formatter's text, cut at the buffer; a
// result code's node also holds the code as a signed value.
template <class Wrapper>
void ValueText(CallParamWriter& w, std::string_view name, std::string_view type,
               int (*format)(const Wrapper&, char*, uint64_t), const Wrapper& wrapper,
               uint64_t size = kTextBuffer)
{
    Node n(w, name, type);
    // A result code keeps its number beside its name, so that a failure reads as one.
    if constexpr (std::is_same_v<Wrapper, serializer::proto::windows::PROTO_HRESULT>)
        w.SetSigned(text::WrapperValue(wrapper));
    char buffer[kTextBuffer];
    buffer[0] = '\0';
    format(wrapper, buffer, size < kTextBuffer ? size : kTextBuffer);
    w.SetText(buffer);
}

// One array node keeps at most this many element nodes; the rest are counted in one marker node.
inline constexpr size_t kMaxArrayElements = 65536;

// The marker after the kept elements ("...", typed size_t): how many were left out, as text and as its
// unsigned value; logged.
void LeftOutMarker(CallParamWriter& w, size_t leftOut);

// The element nodes of an array below the current node, at most kMaxArrayElements of them, with room
// reserved for exactly what is written.
template <class Repeated, class Element>
void Elements(CallParamWriter& w, const Repeated& elements, size_t nodesPerElement, Element element)
{
    const size_t count = static_cast<size_t>(elements.size());
    const size_t kept = count < kMaxArrayElements ? count : kMaxArrayElements;
    Reserve(w, kept * nodesPerElement + (kept < count ? 1 : 0));
    size_t i = 0;
    for (const auto& e : elements)
    {
        if (i++ == kept)
            break;
        element(e);
    }
    if (kept < count)
        LeftOutMarker(w, count - kept);
}

// A fixed-size array member: one element node per captured element, and none (no "NULL") when empty.
template <class Repeated, class Element>
void FixedArray(CallParamWriter& w, std::string_view name, std::string_view type, const Repeated& elements,
                Element element)
{
    Node n(w, name, type);
    Elements(w, elements, 1, element);
}

// An array: "NULL" when nothing was captured, else one element node per captured element.
template <class Repeated, class Element>
void Array(CallParamWriter& w, std::string_view name, std::string_view type, const Repeated& elements,
           size_t nodesPerElement, Element element)
{
    Node n(w, name, type);
    if (elements.empty())
    {
        w.SetText("NULL");
        return;
    }
    Elements(w, elements, nodesPerElement, element);
}

} // namespace vastel::describe
