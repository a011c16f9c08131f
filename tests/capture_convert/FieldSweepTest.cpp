// Every field of a call message set to its own value, converted, and compared member by member through the
// native member tables generated from the API model, once per live member of each union.
#include "ConvertTestSupport.h"
#include "NativeMemberTables.h"
#include "ProtoFields.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

using namespace convert_test;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace
{

// Sets every field, nested messages included, to a value no other field has.
class Filler
{
public:
    void Fill(Message& m, int depth = 0)
    {
        const Descriptor* d = m.GetDescriptor();
        for (int i = 0; i < d->field_count(); ++i)
        {
            const FieldDescriptor* f = d->field(i);
            for (int k = 0; k < (f->is_repeated() ? 2 : 1); ++k)
            {
                Set(m, f, depth);
            }
        }
    }

private:
    void Set(Message& m, const FieldDescriptor* f, int depth)
    {
        const Reflection* r = m.GetReflection();
        const bool many = f->is_repeated();
        const uint64_t v = m_next++;
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
        {
            if (depth < 6)
            {
                Fill(many ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), depth + 1);
            }
            return;
        }
        testsupport::FieldValue value;
        value.signedValue = static_cast<int64_t>(v);
        value.unsignedValue = v;
        value.floatValue = static_cast<float>(v) + 0.5f;
        value.doubleValue = static_cast<double>(v) + 0.5;
        value.boolValue = true;
        // A wrapper's `cast` comes after `safe` and replaces it: the value travels as a number.
        if (f->enum_type())
        {
            value.enumValue = f->enum_type()->value(0);
        }
        value.text = "v" + std::to_string(v);
        testsupport::PutField(m, f, value);
    }

    uint64_t m_next = 1;
};

const FieldDescriptor* FieldOf(const Message& m, const char* name)
{
    const FieldDescriptor* f = m.GetDescriptor()->FindFieldByName(name);
    EXPECT_NE(f, nullptr) << m.GetDescriptor()->full_name() << " has no field " << name;
    return f;
}

uint64_t Integer(const Message& m, const FieldDescriptor* f, int index = -1)
{
    const Reflection* r = m.GetReflection();
    switch (f->cpp_type())
    {
    case FieldDescriptor::CPPTYPE_INT32:
        return static_cast<uint64_t>(index < 0 ? r->GetInt32(m, f) : r->GetRepeatedInt32(m, f, index));
    case FieldDescriptor::CPPTYPE_INT64:
        return static_cast<uint64_t>(index < 0 ? r->GetInt64(m, f) : r->GetRepeatedInt64(m, f, index));
    case FieldDescriptor::CPPTYPE_UINT32:
        return index < 0 ? r->GetUInt32(m, f) : r->GetRepeatedUInt32(m, f, index);
    case FieldDescriptor::CPPTYPE_UINT64:
        return index < 0 ? r->GetUInt64(m, f) : r->GetRepeatedUInt64(m, f, index);
    case FieldDescriptor::CPPTYPE_BOOL:
        return index < 0 ? r->GetBool(m, f) : r->GetRepeatedBool(m, f, index);
    default:
        ADD_FAILURE() << f->full_name() << " is no integer field";
        return 0;
    }
}

// The value an enumeration wrapper carries in `cast`.
int32_t Wrapped(const Message& wrapper)
{
    const FieldDescriptor* cast = FieldOf(wrapper, "cast");
    return cast ? wrapper.GetReflection()->GetInt32(wrapper, cast) : 0;
}

void SetWrapped(Message& wrapper, int32_t value)
{
    if (const FieldDescriptor* cast = FieldOf(wrapper, "cast"))
    {
        wrapper.GetReflection()->SetInt32(&wrapper, cast, value);
    }
}

uint64_t NativeBits(const unsigned char* at, std::size_t size)
{
    uint64_t bits = 0;
    std::memcpy(&bits, at, std::min<std::size_t>(size, sizeof bits));
    return bits;
}

uint64_t Narrowed(uint64_t value, std::size_t size)
{
    return size >= 8 ? value : value & ((uint64_t{1} << (8 * size)) - 1);
}

// The members of a union-bearing structure that its native selector value makes live.
bool Live(const NativeStructure& table, const NativeMember& member, const unsigned char* native)
{
    if (!member.live && !member.live_by_default)
    {
        return true; // no union member
    }
    const auto* selector =
        std::find_if(table.members, table.members + table.member_count,
                     [&](const NativeMember& m) { return std::strcmp(m.field, table.selector) == 0; });
    const auto value = static_cast<int32_t>(NativeBits(native + selector->offset, 4));
    auto takes = [&](const NativeMember& m)
    { return std::find(m.live, m.live + m.live_count, value) != m.live + m.live_count; };
    if (takes(member))
    {
        return true;
    }
    return member.live_by_default && std::none_of(table.members, table.members + table.member_count,
                                                  [&](const NativeMember& m) { return takes(m); });
}

class Sweep
{
public:
    // Each union selector takes the value of the round's case.
    void Prepare(Message& m, const NativeStructure& table, std::size_t round)
    {
        const Reflection* r = m.GetReflection();
        for (std::size_t i = 0; i < table.member_count; ++i)
        {
            const NativeMember& member = table.members[i];
            const FieldDescriptor* f = FieldOf(m, member.field);
            if (!f)
            {
                continue;
            }
            if (member.kind == MemberKind::Struct || member.kind == MemberKind::StructPointer)
            {
                Prepare(*r->MutableMessage(&m, f), *member.type, round);
            }
        }
        if (table.selector)
        {
            std::vector<int32_t> choices;
            bool by_default = false;
            for (std::size_t i = 0; i < table.member_count; ++i)
            {
                choices.insert(choices.end(), table.members[i].live,
                               table.members[i].live + table.members[i].live_count);
                by_default = by_default || table.members[i].live_by_default;
            }
            // The default member is chosen by the filler's own value, which no case takes.
            if (!by_default || round % (choices.size() + 1) < choices.size())
            {
                SetWrapped(*r->MutableMessage(&m, FieldOf(m, table.selector)),
                           choices[round % choices.size()]);
            }
        }
    }

    void Compare(const Message& m, const NativeStructure& table, const unsigned char* native,
                 const std::string& path)
    {
        const Reflection* r = m.GetReflection();
        for (std::size_t i = 0; i < table.member_count; ++i)
        {
            const NativeMember& member = table.members[i];
            const FieldDescriptor* f = FieldOf(m, member.field);
            if (!f || !Live(table, member, native))
            {
                continue;
            }
            const std::string where = path + "." + member.name;
            const unsigned char* at = native + member.offset;
            switch (member.kind)
            {
            case MemberKind::Unsigned:
            case MemberKind::Signed:
                EXPECT_EQ(NativeBits(at, member.size), Narrowed(Integer(m, f), member.size)) << where;
                break;
            case MemberKind::Bool:
                EXPECT_EQ(NativeBits(at, member.size), 1u) << where;
                break;
            case MemberKind::Float:
            {
                float value;
                std::memcpy(&value, at, sizeof value);
                EXPECT_EQ(value, r->GetFloat(m, f)) << where;
                break;
            }
            case MemberKind::Enum:
                EXPECT_EQ(static_cast<int32_t>(NativeBits(at, 4)), Wrapped(r->GetMessage(m, f))) << where;
                break;
            case MemberKind::Object:
                // Nothing is live while a capture is read: every id converts to a null interface.
                EXPECT_EQ(NativeBits(at, sizeof(void*)), 0u) << where;
                break;
            case MemberKind::Output:
            {
                void** slot;
                std::memcpy(&slot, at, sizeof slot);
                ASSERT_NE(slot, nullptr) << where;
                EXPECT_EQ(*slot, nullptr) << where;
                break;
            }
            case MemberKind::Guid:
                CompareGuid(r->GetMessage(m, f), at, where);
                break;
            case MemberKind::Handle:
            {
                const Message& handle = r->GetMessage(m, f);
                EXPECT_EQ(NativeBits(at, member.size), Integer(handle, FieldOf(handle, "_offset"))) << where;
                break;
            }
            case MemberKind::Struct:
                Compare(r->GetMessage(m, f), *member.type, at, where);
                break;
            case MemberKind::StructPointer:
            {
                const unsigned char* block;
                std::memcpy(&block, at, sizeof block);
                ASSERT_NE(block, nullptr) << where;
                Compare(r->GetMessage(m, f), *member.type, block, where);
                break;
            }
            case MemberKind::Scalars:
            {
                const int present = std::min(r->FieldSize(m, f), member.count);
                const std::size_t element = member.size / static_cast<std::size_t>(member.count);
                for (int e = 0; e < present; ++e)
                {
                    const unsigned char* item = at + element * static_cast<std::size_t>(e);
                    if (f->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT)
                    {
                        float value;
                        std::memcpy(&value, item, sizeof value);
                        EXPECT_EQ(value, r->GetRepeatedFloat(m, f, e)) << where << "[" << e << "]";
                    }
                    else
                    {
                        EXPECT_EQ(NativeBits(item, element), Narrowed(Integer(m, f, e), element)) << where;
                    }
                }
                break;
            }
            }
        }
    }

private:
    static void CompareGuid(const Message& m, const unsigned char* at, const std::string& where)
    {
        GUID native;
        std::memcpy(&native, at, sizeof native);
        EXPECT_EQ(native.Data1, Integer(m, FieldOf(m, "_data1"))) << where;
        EXPECT_EQ(native.Data2, Integer(m, FieldOf(m, "_data2"))) << where;
        EXPECT_EQ(native.Data3, Integer(m, FieldOf(m, "_data3"))) << where;
        const FieldDescriptor* data4 = FieldOf(m, "_data4");
        for (int i = 0; i < std::min(m.GetReflection()->FieldSize(m, data4), 8); ++i)
        {
            EXPECT_EQ(native.Data4[i], Narrowed(Integer(m, data4, i), 1)) << where;
        }
    }
};

// The message and record types of a call converter.
template <class F> struct ConverterOf;
template <class M, class A> struct ConverterOf<int (*)(vastel::ObjectMap&, NativeArgsArena&, const M&, A&)>
{
    using MessageType = M;
    using ArgsType = A;
};

// Rounds enough for every case of the largest union (eleven dimensions and a default).
constexpr std::size_t kRounds = 12;

template <auto Convert> void SweepCall(const NativeStructure& table)
{
    using Types = ConverterOf<decltype(Convert)>;
    for (std::size_t round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        typename Types::MessageType message;
        Filler().Fill(message);
        Sweep sweep;
        sweep.Prepare(message, table, round);
        vastel::ObjectMap context;
        NativeArgsArena arena;
        typename Types::ArgsType args;
        Clear(args);
        EXPECT_EQ(Convert(context, arena, message, args), 0);
        sweep.Compare(message, table, reinterpret_cast<const unsigned char*>(&args), table.name);
    }
}

struct SweptCall
{
    const char* name;
    void (*sweep)(const NativeStructure&);
    const NativeStructure* table;
};

#define VASTEL_SWEPT(Interface, Method)                                                                      \
    SweptCall                                                                                                \
    {                                                                                                        \
#Method, &SweepCall < &serializer::Convert##Method##Args>,                                           \
            &kMembers_serializer__D3D12__##Interface##__##Method##Args                                       \
    }

// The converted calls (and structures) whose members are all scalars, enumerations, objects, handles and
// structures; blobs, texts and counted arrays are the subject of their own tests.
const SweptCall kSweptCalls[] = {
    VASTEL_SWEPT(ID3D12Device, CreateCommittedResource),
    VASTEL_SWEPT(ID3D12Device, CreatePlacedResource),
    VASTEL_SWEPT(ID3D12Device, CreateReservedResource),
    VASTEL_SWEPT(ID3D12Device, CreateDescriptorHeap),
    VASTEL_SWEPT(ID3D12Device, CreateConstantBufferView),
    VASTEL_SWEPT(ID3D12Device, CreateShaderResourceView),
    VASTEL_SWEPT(ID3D12Device, CreateUnorderedAccessView),
    VASTEL_SWEPT(ID3D12Device, CreateRenderTargetView),
    VASTEL_SWEPT(ID3D12Device, CreateDepthStencilView),
    VASTEL_SWEPT(ID3D12Device, CreateSampler),
    VASTEL_SWEPT(ID3D12Device, CreateCommandList),
    VASTEL_SWEPT(ID3D12Device, CopyDescriptorsSimple),
    VASTEL_SWEPT(ID3D12GraphicsCommandList, CopyTextureRegion),
    // Structures converted on their own, inside calls that are read from their messages.
    {"D3D12_RESOURCE_BARRIER", &SweepCall<&serializer::ConvertD3D12_RESOURCE_BARRIER>,
     &kMembers_D3D12_RESOURCE_BARRIER},
};

void PrintTo(const SweptCall& call, std::ostream* out)
{
    *out << call.name;
}

class FieldSweep : public ::testing::TestWithParam<SweptCall>
{
};

TEST_P(FieldSweep, EveryFieldReachesItsMember)
{
    GetParam().sweep(*GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(ConvertedCalls, FieldSweep, ::testing::ValuesIn(kSweptCalls),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
