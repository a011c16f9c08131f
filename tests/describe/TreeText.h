// Argument trees as indented text lines, and messages from text format, for table-driven describer tests.
#pragma once

#include "describe/DescribeContext.h"
#include "vastel/CallParam.h"

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace treetext
{

// One line per node, two blanks of indent per level: `name : type` then `= U 5`, `= S -1`, `= F 0.5`,
// `= T "text"`, or nothing for a node without value.
// `whole` writes the members of every structure, those of other families too.
inline void Append(const CallParam& p, int depth, std::string& out, bool whole = false)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += p.name + " : " + p.type;
    char number[64];
    switch (p.kind)
    {
    case CallParamKind::Unsigned:
        std::snprintf(number, sizeof number, " = U %llu", static_cast<unsigned long long>(p.value.u));
        out += number;
        break;
    case CallParamKind::Signed:
        std::snprintf(number, sizeof number, " = S %lld", static_cast<long long>(p.value.s));
        out += number;
        break;
    case CallParamKind::Float:
        std::snprintf(number, sizeof number, " = F %.17g", p.value.f);
        out += number;
        break;
    case CallParamKind::Text:
        out += " = T \"" + p.text + "\"";
        break;
    default:
        if (!p.text.empty())
            out += " (text on a node without value)";
        if (p.value.u != 0)
            out += " (value on a node without value)";
        break;
    }
    out += "\n";
    // The Windows structures and the sample description belong to another describer family: their
    // members are that family's to test, here only the node that holds them.
    static const std::set<std::string> kElsewhere = {"RECT", "POINT", "LUID", "LARGE_INTEGER",
                                                     "DXGI_SAMPLE_DESC"};
    std::string bare;
    for (char c : p.type)
        if (c != '*')
            bare += c;
    if (bare.rfind("const ", 0) == 0)
        bare.erase(0, 6);
    const bool isArray = !p.children.empty() && p.children.front().name.starts_with("*");
    if (kElsewhere.count(bare) && !isArray && !whole)
        return;
    for (const auto& c : p.children)
        Append(c, depth + 1, out, whole);
}

// The children of a root, the root itself left out.
inline std::string Text(const CallParam& root, bool whole = false)
{
    std::string out;
    for (const auto& c : root.children)
        Append(c, 0, out, whole);
    return out;
}

// The capture's form of a wide text: UTF-16LE code units as bytes.
inline std::string Utf16(const std::u16string& units)
{
    std::string bytes;
    for (char16_t u : units)
    {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

inline void Parse(const char* text, google::protobuf::Message& m)
{
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &m)) << text;
}

// A describer run on a node of its own, as its callers do; the writer must end where it began.
inline std::string Run(const std::function<void(CallParamWriter&, vastel::DescribeContext&)>& describe)
{
    CallParam root;
    CallParamWriter w(root);
    vastel::DescribeContext ctx;
    describe(w, ctx);
    EXPECT_EQ(w.current, &root);
    EXPECT_TRUE(w.AtRoot());
    return Text(root);
}

// A structure describer over the message that `text` gives in text format.
template <class M>
std::string Structure(void (*describer)(const M&, CallParamWriter&, vastel::DescribeContext&),
                      const std::string& text)
{
    M m;
    Parse(text.c_str(), m);
    return Run([&](CallParamWriter& w, vastel::DescribeContext& ctx) { describer(m, w, ctx); });
}

} // namespace treetext
