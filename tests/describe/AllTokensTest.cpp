// Every call of the catalogue, described from an empty message and from random ones: the tree is well
// formed, the writer ends at the root, and nothing throws. Calls of pending families describe nothing.
#include "describe/Describe.h"
#include "describe/DescribeModel.h"

#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// A call of a pending folder without a row: a folder's families may land one by one.
bool Pending(uint64_t token)
{
    // A token is pending only if its API is listed as pending and no described row exists for it.
    // The row wins: once a call in a pending folder gets one, the test below stops expecting -1
    // and applies the full checks.
    const auto* end = vastel::describe::kPendingApis + vastel::describe::kPendingFolderCount;
    const auto* rowsEnd = vastel::describe::kDescribedCalls + vastel::describe::kDescribedCallCount;
    return std::find(vastel::describe::kPendingApis, end, vastel::tokens::ApiOf(token)) != end &&
           std::find_if(vastel::describe::kDescribedCalls, rowsEnd,
                        [token](const auto& row) { return row.token == token; }) == rowsEnd;
}

// Fills a message of any type through protobuf reflection, so new calls need no test code of their
// own. Fill walks the fields and Put stores one value, calling Fill again for nested messages. The
// generator is seeded once and keeps advancing, so successive fills differ while a given seed
// repeats the same series.
class RandomFill
{
public:
    explicit RandomFill(uint32_t seed) : m_random(seed) {}

    void Fill(Message& m, int depth)
    {
        const auto* d = m.GetDescriptor();
        const auto* r = m.GetReflection();
        for (int i = 0; i < d->field_count(); ++i)
        {
            const auto* f = d->field(i);
            if (Coin(3))
                continue; // leave about a third absent
            if (f->is_repeated())
            {
                // Zero to five elements, so a repeated field can end up empty even when it was not
                // skipped. Counts stored elsewhere in the message are random too and will often
                // disagree with it.
                const int n = static_cast<int>(m_random() % 6);
                for (int k = 0; k < n; ++k)
                    Put(m, r, f, depth, true);
            }
            else
                Put(m, r, f, depth, false);
        }
    }

private:
    // True about once in `in` draws; `in` must not be 0, as it is the divisor.
    bool Coin(uint32_t in) { return m_random() % in == 0; }
    uint64_t Bits() { return (uint64_t(m_random()) << 32) | m_random(); }

    std::string Bytes()
    {
        // Between 0 and 40 arbitrary bytes. Embedded zeros and invalid UTF-8 are possible, so a
        // describer cannot rely on text or on a terminator.
        std::string s(m_random() % 41, '\0');
        for (auto& c : s)
            c = static_cast<char>(m_random());
        return s;
    }

    float AnyFloat()
    {
        // Random bits instead of a random number, so that NaN, infinities and denormals also
        // occur.
        const uint32_t bits = m_random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    int EnumValue(const FieldDescriptor* f)
    {
        const auto* e = f->enum_type();
        // Picks by index and then takes the number, because enumeration values need not be
        // contiguous. Only declared values are produced.
        return e->value(static_cast<int>(m_random() % static_cast<uint32_t>(e->value_count())))->number();
    }

    // One value into a field: set, or appended when `add` (repeated fields).
    void Put(Message& m, const google::protobuf::Reflection* r, const FieldDescriptor* f, int depth, bool add)
    {
        // `add` has to match whether the field is repeated: reflection treats a Set call on a
        // repeated field, or an Add call on a singular one, as a fatal usage error.
        switch (f->cpp_type())
        {
        case FieldDescriptor::CPPTYPE_INT32:
        {
            const auto v = static_cast<int32_t>(Bits());
            add ? r->AddInt32(&m, f, v) : r->SetInt32(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_INT64:
        {
            const auto v = static_cast<int64_t>(Bits());
            add ? r->AddInt64(&m, f, v) : r->SetInt64(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_UINT32:
        {
            const auto v = static_cast<uint32_t>(Bits());
            add ? r->AddUInt32(&m, f, v) : r->SetUInt32(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_UINT64:
        {
            const uint64_t v = Bits();
            add ? r->AddUInt64(&m, f, v) : r->SetUInt64(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_FLOAT:
        {
            const float v = AnyFloat();
            add ? r->AddFloat(&m, f, v) : r->SetFloat(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_DOUBLE:
        {
            const double v = static_cast<double>(AnyFloat());
            add ? r->AddDouble(&m, f, v) : r->SetDouble(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_BOOL:
        {
            const bool v = Coin(2);
            add ? r->AddBool(&m, f, v) : r->SetBool(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_ENUM:
        {
            const int v = EnumValue(f);
            add ? r->AddEnumValue(&m, f, v) : r->SetEnumValue(&m, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_STRING:
        {
            std::string v = Bytes();
            add ? r->AddString(&m, f, std::move(v)) : r->SetString(&m, f, std::move(v));
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            // The top message has depth 0, so nesting is filled down to depth 4 and message fields
            // there stay absent. Without the limit a message type that contains itself could
            // recurse without bound.
            if (depth < 4)
                Fill(add ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), depth + 1);
            break;
        }
    }

    std::mt19937 m_random;
};

// Every node below the root is named and typed.
void ExpectWellFormed(const CallParam& node, const std::string& path)
{
    // Only children are examined, since the root is a bare container. The path grows with each
    // level, so a failure names the place in the tree.
    for (const auto& c : node.children)
    {
        EXPECT_FALSE(c.name.empty()) << path;
        EXPECT_FALSE(c.type.empty()) << path << "/" << c.name;
        // The kind is compared as an integer so that a value outside the enumeration is caught
        // too.
        EXPECT_GE(int(c.kind), 0);
        EXPECT_LE(int(c.kind), 4);
        ExpectWellFormed(c, path + "/" + c.name);
    }
}

TEST(AllTokens, EveryCallDescribesEmptyAndRandomMessages)
{
    vastel::DescribeContext ctx;
    // Zero is what an unset numeric field reads as, so this gives empty messages an object name
    // that can be found.
    ctx.Names[0] = "object zero";
    ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t heap, uint64_t) { return heap; };
    size_t described = 0;
    for (const uint64_t token : vastel::tokens::kAllCallTokens)
    {
        SCOPED_TRACE(testing::Message() << "token 0x" << std::hex << token);
        google::protobuf::Arena arena;
        Message* message = vastel::CreateCallMessage(token, &arena);
        ASSERT_NE(message, nullptr);
        // Folding the upper half into the lower lets both parts of the token influence the seed. A
        // failing token gets the same seed again on the next run.
        RandomFill fill(static_cast<uint32_t>(token ^ (token >> 32)));
        // Round 0 describes the message exactly as created, with no field set; rounds 1 to 5 use
        // random content.
        for (int round = 0; round < 6; ++round)
        {
            if (round > 0)
            {
                // Needed because filling appends to repeated fields and leaves skipped ones alone,
                // so content from the previous round would otherwise remain.
                message->Clear();
                fill.Fill(*message, 0);
            }
            CallParam root;
            CallParamWriter writer(root);
            int result = 0;
            EXPECT_NO_THROW(result = DescribeCallByToken(token, *message, writer, ctx));
            // Describing opens and closes nested nodes through the writer. Ending anywhere but at
            // the root means that a node was left open.
            EXPECT_EQ(writer.current, &root);
            EXPECT_TRUE(writer.AtRoot());
            if (Pending(token))
            {
                EXPECT_EQ(result, -1);
                EXPECT_TRUE(root.children.empty());
                continue;
            }
            EXPECT_EQ(result, 0);
            // Asserted because the next line takes the last child, which an empty list does not
            // have.
            ASSERT_FALSE(root.children.empty());
            EXPECT_EQ(root.children.back().name, "return_value");
            ExpectWellFormed(root, "");
        }
        described += Pending(token) ? 0 : 1;
    }
    // Each token counts once, after its rounds. The total must equal the number of rows, so a row
    // whose token is missing from the catalogue is noticed here even though the loop never visits
    // it.
    EXPECT_EQ(described, vastel::describe::kDescribedCallCount);
}

} // namespace
