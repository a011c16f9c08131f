// The node rules' out-of-line parts: one copy of each node writer for every generated describer.
#include "describe/Conventions.h"

#include "runtime/log/Log.h"

#include <string>

namespace vastel::describe
{

// Writes one parameter node per call, using a Node object as the bracket: its constructor pushes
// and labels a child, its destructor pops it. Every value set while that object lives therefore
// lands in that child, and nodes opened meanwhile nest below it.
Node::Node(CallParamWriter& writer, std::string_view name, std::string_view type) : m_writer(writer)
{
    writer.PushChild();
    writer.current->name = name;
    writer.current->type = type;
}

Node::~Node()
{
    m_writer.Pop();
}

void Reserve(CallParamWriter& w, size_t count)
{
    // The count is added to the children already there: with 3 present and 4 requested, room is
    // made for 7.
    w.current->children.reserve(w.current->children.size() + count);
}

void LeftOutMarker(CallParamWriter& w, size_t leftOut)
{
    const std::string count = std::to_string(leftOut);
    // The full length is rebuilt from the two parts: 65537 elements arrive as leftOut 1, and 1 +
    // 65536 is logged.
    QOR_LOG_ERROR("array of " + std::to_string(leftOut + kMaxArrayElements) + " elements: the first " +
                  std::to_string(kMaxArrayElements) + " are described, " + count + " left out");
    Node n(w, "...", "size_t");
    // The number goes first because the later SetText sets the final kind to Text and leaves the
    // number in place.
    w.SetUnsigned(static_cast<uint64_t>(leftOut));
    w.SetText(count + " more elements left out");
}

void Empty(CallParamWriter& w, std::string_view name, std::string_view type)
{
    Node n(w, name, type);
}

void Unsigned(CallParamWriter& w, std::string_view name, std::string_view type, uint64_t value)
{
    Node n(w, name, type);
    w.SetUnsigned(value);
}

void Signed(CallParamWriter& w, std::string_view name, std::string_view type, int64_t value)
{
    Node n(w, name, type);
    w.SetSigned(value);
}

void Float(CallParamWriter& w, std::string_view name, std::string_view type, float value)
{
    Node n(w, name, type);
    w.SetFloat(value);
}

void Text(CallParamWriter& w, std::string_view name, std::string_view type, bool present,
          const std::string& bytes)
{
    Node n(w, name, type);
    // An absent string keeps the new node's default kind, while a present but empty one becomes
    // Text.
    if (present)
        w.SetText(bytes);
}

void WideText(CallParamWriter& w, std::string_view name, std::string_view type, bool present,
              const std::string& bytes)
{
    Node n(w, name, type);
    if (present)
        w.SetWideTextBytes(bytes);
}

void Raw(CallParamWriter& w, std::string_view name, std::string_view type)
{
    Node n(w, name, type);
    w.SetText("{raw data}");
}

void NameRow(CallParamWriter& w, std::string_view name, std::string_view type, uint64_t handle,
             const DescribeContext& ctx)
{
    Node n(w, name, type);
    w.SetUnsigned(handle);
    const std::string& objectName = ctx.LookupObjectName(handle);
    // Without a name, or with an empty one, the node stays Unsigned and shows the handle alone.
    if (!objectName.empty())
        w.SetText(objectName);
}

void Subresource(CallParamWriter& w, std::string_view name, std::string_view type, uint32_t value)
{
    Node n(w, name, type);
    if (value == 0xFFFFFFFFu)
        w.SetText("D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES");
    else
        w.SetUnsigned(value);
}

} // namespace vastel::describe
