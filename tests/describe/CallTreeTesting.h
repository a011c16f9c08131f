// Table-driven describer checks: a call message written as protobuf text, its nodes as one line each.
#pragma once

#include "describe/Describe.h"

#include "capture/MessageFactory.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace calltree
{

using Nodes = std::vector<std::string>;

// "name:type" and the value by kind: =U<n>, =S<n>, =F<x>, ='text'; no value writes nothing more.
inline std::string Line(const CallParam& p)
{
    std::ostringstream s;
    s << p.name << ":" << p.type;
    switch (p.kind)
    {
    case CallParamKind::Signed:
        s << "=S" << p.value.s;
        break;
    case CallParamKind::Unsigned:
        s << "=U" << p.value.u;
        break;
    case CallParamKind::Float:
        s << "=F" << p.value.f;
        break;
    case CallParamKind::Text:
        s << "='" << p.text << "'";
        break;
    case CallParamKind::None:
        break;
    }
    return s.str();
}

inline std::vector<std::string> Lines(const CallParam& p)
{
    std::vector<std::string> out;
    for (const auto& c : p.children)
        out.push_back(Line(c));
    return out;
}

// The root of the call's tree; the describer must answer 0 and leave the writer at the root.
inline CallParam Describe(uint64_t token, const std::string& text, vastel::DescribeContext& ctx)
{
    google::protobuf::Arena arena;
    google::protobuf::Message* message = vastel::CreateCallMessage(token, &arena);
    CallParam root;
    if (message == nullptr || !google::protobuf::TextFormat::ParseFromString(text, message))
    {
        ADD_FAILURE() << "no message for 0x" << std::hex << token << " from: " << text;
        return root;
    }
    CallParamWriter writer(root);
    EXPECT_EQ(DescribeCallByToken(token, *message, writer, ctx), 0) << std::hex << token;
    EXPECT_TRUE(writer.AtRoot());
    EXPECT_EQ(writer.current, &root);
    return root;
}

inline CallParam Describe(uint64_t token, const std::string& text)
{
    vastel::DescribeContext ctx;
    return Describe(token, text, ctx);
}

// The node reached by names from the root, one level per name.
inline const CallParam& At(const CallParam& root, std::initializer_list<std::string> path)
{
    const CallParam* p = &root;
    for (const auto& name : path)
    {
        const CallParam* next = nullptr;
        for (const auto& c : p->children)
            if (c.name == name)
            {
                next = &c;
                break;
            }
        if (next == nullptr)
        {
            ADD_FAILURE() << "no node " << name;
            static const CallParam none;
            return none;
        }
        p = next;
    }
    return *p;
}

// One row of a table: the call, its message and every top-level node it must write.
struct Case
{
    const char* what;
    uint64_t token;
    const char* message;
    std::vector<std::string> nodes;
};

inline void Check(const std::vector<Case>& cases, vastel::DescribeContext& ctx)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(Describe(c.token, c.message, ctx)), c.nodes);
    }
}

inline void Check(const std::vector<Case>& cases)
{
    vastel::DescribeContext ctx;
    Check(cases, ctx);
}

} // namespace calltree
