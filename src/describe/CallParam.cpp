// The parameter-tree writer.
#include "vastel/CallParam.h"

#include "runtime/platform/Utf.h"

// Builds a tree of call parameters through a cursor: current is the node being written and parents
// holds the path back to the root. PushChild moves down, Pop moves up, and the setters write only
// to current. Only the children of current ever grow here, so the stored ancestor pointers stay
// valid while a descendant is written.
CallParamWriter& CallParamWriter::PushChild()
{
    // Append first: if it throws, the writer still stands where it stood.
    current->children.emplace_back();
    parents.push_back(current);
    current = &parents.back()->children.back();
    return *this;
}

CallParamWriter& CallParamWriter::Restart(CallParam& root)
{
    parents.clear();
    current = &root;
    return *this;
}

CallParamWriter& CallParamWriter::Pop()
{
    // At the root the stack is empty and a surplus Pop changes nothing.
    if (!parents.empty())
    {
        current = parents.back();
        parents.pop_back();
    }
    return *this;
}

CallParamWriter& CallParamWriter::SetName(std::string name)
{
    current->name = std::move(name);
    return *this;
}

CallParamWriter& CallParamWriter::SetType(std::string type)
{
    current->type = std::move(type);
    return *this;
}

CallParamWriter& CallParamWriter::SetText(std::string text)
{
    // Only kind and text change, so a number set earlier stays in value beside the text.
    current->kind = CallParamKind::Text;
    current->text = std::move(text);
    return *this;
}

CallParamWriter& CallParamWriter::SetWideText(std::u16string_view units)
{
    const size_t end = units.find(u'\0');
    if (end != std::u16string_view::npos)
        units = units.substr(0, end);
    return SetText(Qor::Platform::Utf16ToUtf8(units, Qor::Platform::UtfMode::Skip));
}

CallParamWriter& CallParamWriter::SetWideText(const char16_t* units)
{
    // Null gives an empty text value, not a node without a value.
    return SetWideText(units ? std::u16string_view(units) : std::u16string_view());
}

CallParamWriter& CallParamWriter::SetWideTextBytes(std::string_view bytes)
{
    return SetText(Qor::Platform::Utf16LeBytesToUtf8(bytes));
}

CallParamWriter& CallParamWriter::SetUnsigned(uint64_t value)
{
    current->kind = CallParamKind::Unsigned;
    current->value.u = value;
    return *this;
}

CallParamWriter& CallParamWriter::SetSigned(int64_t value)
{
    current->kind = CallParamKind::Signed;
    current->value.s = value;
    return *this;
}

CallParamWriter& CallParamWriter::SetFloat(float value)
{
    current->kind = CallParamKind::Float;
    current->value.f = static_cast<double>(value);
    return *this;
}
