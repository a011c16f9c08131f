// One kept listing of every call's argument tree, each described from a message whose every field holds a
// value of its own: a row typed or signed wrongly shows as a changed line.
#include "TreeText.h"

#include "capture/CallInfo.h"
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"
#include "describe/Describe.h"

#include "Golden.h"
#include "ProtoFields.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Fills every field with the next number of one counter: signed fields negative, so that a signed field shown
// unsigned cannot pass for right; enumerations a declared value; repeated fields two elements; one member of
// each oneof; nested messages down to a depth bound (linked lists stay finite).
class DistinctFill
{
public:
    void Fill(Message& m, int depth)
    {
        const auto* d = m.GetDescriptor();
        const auto* r = m.GetReflection();
        for (int i = 0; i < d->field_count(); ++i)
        {
            const auto* f = d->field(i);
            if (f->containing_oneof() != nullptr && f->index_in_oneof() != 0)
                continue;
            if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && depth >= kMaxDepth)
                continue;
            for (int k = 0; k < (f->is_repeated() ? 2 : 1); ++k)
                Put(m, r, f, depth, f->is_repeated());
        }
    }

private:
    static constexpr int kMaxDepth = 6;

    void Put(Message& m, const google::protobuf::Reflection* r, const FieldDescriptor* f, int depth, bool add)
    {
        const uint64_t n = ++m_next;
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
        {
            Fill(add ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), depth + 1);
            return;
        }
        testsupport::FieldValue v;
        v.signedValue = -static_cast<int64_t>(n);
        v.unsignedValue = n;
        v.floatValue = static_cast<float>(n) + 0.5f;
        v.doubleValue = static_cast<double>(n) + 0.5;
        v.boolValue = n % 2 == 1;
        if (const auto* e = f->enum_type())
            v.enumValue = e->value(static_cast<int>(n % static_cast<uint64_t>(e->value_count())));
        // An even number of ASCII bytes: readable as narrow text, whole units as wide text.
        v.text = "s" + std::to_string(n);
        if (v.text.size() % 2 == 1)
            v.text += '_';
        testsupport::PutField(m, f, v);
    }

    uint64_t m_next = 0;
};

TEST(EveryCallListing, EveryCallFromAFullMessage)
{
    std::string listing;
    for (const uint64_t token : vastel::tokens::kAllCallTokens)
    {
        google::protobuf::Arena arena;
        Message* message = vastel::CreateCallMessage(token, &arena);
        ASSERT_NE(message, nullptr) << std::hex << token;
        DistinctFill().Fill(*message, 0);
        const vastel::CallInfo& info = vastel::FindCallInfo(token);
        char head[64];
        std::snprintf(head, sizeof head, "0x%llx ", static_cast<unsigned long long>(token));
        listing += std::string(head) + info.api + " " + (info.interface_name ? info.interface_name : "") +
                   "::" + (info.method ? info.method : "") + "\n";
        CallParam root;
        CallParamWriter writer(root);
        vastel::DescribeContext ctx;
        if (DescribeCallByToken(token, *message, writer, ctx) != 0)
        {
            listing += "  (not described)\n";
            continue;
        }
        EXPECT_TRUE(writer.AtRoot()) << std::hex << token;
        const std::string text = treetext::Text(root, true);
        for (size_t start = 0; start < text.size();)
        {
            const size_t end = text.find('\n', start);
            listing += "  " + text.substr(start, end - start) + "\n";
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }
    testsupport::ExpectGolden(listing,
                              std::string(VASTEL_DESCRIBE_EXPECTED_DIR) + "/every-call-arguments.txt");
}

} // namespace
