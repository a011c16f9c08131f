// The call catalogue and the message factory over every call token.
#include "capture/CallInfo.h"
#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "d3d12sdklayers/id3d12infoqueue_args.pb.h"
#include "common.pb.h"
#include "CaseName.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{

using google::protobuf::Arena;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using vastel::CallInfo;
using vastel::CreateCallMessage;
using vastel::FindCallInfo;

// Checks two lookups keyed by the same call token: FindCallInfo, which describes a call, and
// CreateCallMessage, which builds its protobuf message on an arena. Chosen calls are compared with
// written-out records, and then every known token is run through both lookups to show that they
// agree. SetHandle fills message fields by name, so the catalogue's self_of readers can be tested
// on any message class. This helper turns null into a marker, so null strings can be compared and
// printed.
std::string Text(const char* s)
{
    return s ? s : "(null)";
}

struct CatalogueCase
{
    uint64_t token;
    const char* api;
    const char* interface_name;
    const char* method;
    const char* return_type;
    uint64_t param_count;
    const char* first_param; // name of the first parameter, or null for none
    const char* first_type;
    // ExecuteCommandLists has 1, for its array of command lists. ResourceBarrier has 0, as its
    // array holds structures, not objects.
    uint32_t object_arrays;
    // CreateCommittedResource has 1, while D3D12SerializeRootSignature has 2, for the blob and the
    // error blob.
    uint32_t returned_objects;
};

class CatalogueExample : public ::testing::TestWithParam<CatalogueCase>
{
};

TEST_P(CatalogueExample, Record)
{
    const CatalogueCase& c = GetParam();
    const CallInfo& info = FindCallInfo(c.token);
    EXPECT_EQ(Text(info.api), Text(c.api));
    EXPECT_EQ(Text(info.interface_name), Text(c.interface_name));
    EXPECT_EQ(Text(info.method), Text(c.method));
    // The display name is "interface::method" for methods, such as "IUnknown::AddRef", and the
    // bare function name otherwise.
    const std::string display = c.interface_name ? std::string(c.interface_name) + "::" + c.method : c.method;
    EXPECT_EQ(Text(info.display_name), display);
    EXPECT_EQ(Text(info.return_type), Text(c.return_type));
    EXPECT_EQ(info.param_count, c.param_count);
    if (c.first_param == nullptr)
    {
        // A call without parameters has null arrays, not empty ones, so param_count must be
        // checked before indexing.
        EXPECT_EQ(info.param_names, nullptr);
        EXPECT_EQ(info.param_types, nullptr);
    }
    else
    {
        ASSERT_NE(info.param_names, nullptr);
        ASSERT_NE(info.param_types, nullptr);
        EXPECT_EQ(Text(info.param_names[0]), c.first_param);
        EXPECT_EQ(Text(info.param_types[0]), c.first_type);
    }
    EXPECT_EQ(info.object_array_count, c.object_arrays) << display;
    EXPECT_EQ(info.returned_object_count, c.returned_objects) << display;
    // Known calls have a reader even when they act on no object; only the empty record has null
    // here.
    EXPECT_NE(info.self_of, nullptr);
}

// Calls of one interface share the low 32 bits of the token: ResourceBarrier is 0x11 and Close is
// 0 above the common 0x000F0013. Bits 16 to 31 alone do not prove a method, though: 0x40002001B is
// a free function with 2 there.
const CatalogueCase kCatalogue[] = {
    {0x11000F0013, "D3D12", "ID3D12GraphicsCommandList", "ResourceBarrier", "void", 3, "this",
     "ID3D12GraphicsCommandList*", 0, 0},
    {0x0F0013, "D3D12", "ID3D12GraphicsCommandList", "Close", "HRESULT", 1, "this",
     "ID3D12GraphicsCommandList*", 0, 0},
    {0x280013, "D3D12", "ID3D12GraphicsCommandList4", "BeginRenderPass", "void", 5, "this",
     "ID3D12GraphicsCommandList4*", 0, 0},
    {0x10000, "windows", "IUnknown", "QueryInterface", "HRESULT", 3, "this", "IUnknown*", 0, 1},
    {0x100010000, "windows", "IUnknown", "AddRef", "ULONG", 1, "this", "IUnknown*", 0, 0},
    {0x1A, "plb", nullptr, "plbMarker", "void", 3, "type", "plbMarkerType", 0, 0},
    {0x0, "windows", nullptr, "WaitForSingleObjectEx", "DWORD", 3, "hHandle", "HANDLE", 0, 0},
    {0x100000000, "windows", nullptr, "WaitForMultipleObjectsEx", "DWORD", 5, "nCount", "DWORD", 0, 0},
    {0x300000000, "windows", nullptr, "CreateEventW", "HANDLE", 4, "lpEventAttributes",
     "SECURITY_ATTRIBUTES*", 0, 1},
    {0x13, "D3D12", nullptr, "D3D12SerializeRootSignature", "HRESULT", 4, "pRootSignature",
     "const D3D12_ROOT_SIGNATURE_DESC*", 0, 2},
    {0x200000013, "D3D12", nullptr, "D3D12CreateDevice", "HRESULT", 4, "pAdapter", "IUnknown*", 0, 1},
    {0x1C, "vrx12ext", nullptr, "D3D12GetSupportedVersions", "HRESULT", 3, "pDevice", "ID3D12Device*", 0, 0},
    {0x10000001C, "vrx12ext", nullptr, "D3D12CreateDeviceExtensionContext", "HRESULT", 6, "pDevice",
     "ID3D12Device*", 0, 0},
    {0x20000001C, "vrx12ext", nullptr, "D3D12DestroyDeviceExtensionContext", "HRESULT", 1,
     "ppExtensionContext", "ExtensionContext**", 0, 0},
    {0x40002001B, "DXGI1_6", nullptr, "DXGIDeclareAdapterRemovalSupport", "HRESULT", 0, nullptr, nullptr, 0,
     0},
    {0x200010007, "DXGIDebug", "IDXGIInfoQueue", "GetMessage", "HRESULT", 5, "this", "IDXGIInfoQueue*", 0, 0},
    {0x200040014, "D3D12SDKLayers", "ID3D12InfoQueue", "GetMessage", "HRESULT", 4, "this", "ID3D12InfoQueue*",
     0, 0},
    {vastel::tokens::D3D12_ID3D12CommandQueue_ExecuteCommandLists, "D3D12", "ID3D12CommandQueue",
     "ExecuteCommandLists", "void", 3, "this", "ID3D12CommandQueue*", 1, 0},
    {vastel::tokens::D3D12_ID3D12Device_CreateCommittedResource, "D3D12", "ID3D12Device",
     "CreateCommittedResource", "HRESULT", 8, "this", "ID3D12Device*", 0, 1},
    {vastel::tokens::D3D11_ID3D11DeviceContext_PSGetShader, "D3D11", "ID3D11DeviceContext", "PSGetShader",
     "void", 4, "this", "ID3D11DeviceContext*", 1, 2},
    {vastel::tokens::DXGIDebug_DXGIGetDebugInterface, "DXGIDebug", nullptr, "DXGIGetDebugInterface",
     "HRESULT", 2, "riid", "REFIID", 0, 0},
    {vastel::tokens::D3D12_ID3D12VersionedRootSignatureDeserializer_GetRootSignatureDescAtVersion, "D3D12",
     "ID3D12VersionedRootSignatureDeserializer", "GetRootSignatureDescAtVersion", "HRESULT", 3, "this",
     "ID3D12VersionedRootSignatureDeserializer*", 0, 0},
};
// Each case by its call: the API, the interface if any and the method.
INSTANTIATE_TEST_SUITE_P(Calls, CatalogueExample, ::testing::ValuesIn(kCatalogue),
                         [](const auto& info)
                         {
                             // GoogleTest needs unique case names. The method alone would not do,
                             // as two interfaces here have a GetMessage.
                             const CatalogueCase& c = info.param;
                             return testsupport::CaseName(
                                 std::string(c.api) + "_" +
                                 (c.interface_name ? c.interface_name + std::string("_") : "") + c.method);
                         });

TEST(Catalogue, ResourceBarrierParameters)
{
    const CallInfo& info = FindCallInfo(0x11000F0013);
    ASSERT_EQ(info.param_count, 3u);
    EXPECT_STREQ(info.param_names[1], "NumBarriers");
    EXPECT_STREQ(info.param_names[2], "pBarriers");
    EXPECT_STREQ(info.param_types[1], "UINT");
    EXPECT_STREQ(info.param_types[2], "const D3D12_RESOURCE_BARRIER*");
}

// An unknown token gives a record of nulls and zeros instead of an error. Callers must therefore
// check a field such as api before using the strings or calling self_of, which is null as well.
TEST(Catalogue, UnknownTokensGiveTheEmptyRecord)
{
    // The near misses matter most. 0x0001000000000000 has the low 48 bits of token 0, so a lookup
    // that dropped the top 16 bits would find WaitForSingleObjectEx. 0x0000000700000000 differs
    // from CreateEventW only in having 7 instead of 3 above the low 32 bits.
    const uint64_t unknown[] = {0xFFFF000000000000ull, 0x0001000000000000ull, 0x0003000000000000ull,
                                0x0000000000000008ull, 0x0000000700000000ull, 0x000000FF0013ull,
                                0x3300000013ull};
    for (const uint64_t token : unknown)
    {
        const CallInfo& info = FindCallInfo(token);
        EXPECT_EQ(info.api, nullptr) << std::hex << token;
        EXPECT_EQ(info.interface_name, nullptr);
        EXPECT_EQ(info.method, nullptr);
        EXPECT_EQ(info.display_name, nullptr);
        EXPECT_EQ(info.return_type, nullptr);
        EXPECT_EQ(info.param_count, 0u);
        EXPECT_EQ(info.param_names, nullptr);
        EXPECT_EQ(info.object_array_count, 0u);
        EXPECT_EQ(info.returned_object_count, 0u);
        EXPECT_EQ(info.self_of, nullptr);
        Arena arena;
        EXPECT_EQ(CreateCallMessage(token, &arena), nullptr) << std::hex << token;
    }
}

TEST(Factory, ResourceBarrierIsEmptyAndOnTheArena)
{
    Arena arena;
    Message* message = CreateCallMessage(0x11000F0013, &arena);
    ASSERT_NE(message, nullptr);
    // The arena owns the message, so the caller must not delete it, and it must not be used after
    // the arena is gone.
    EXPECT_EQ(message->GetArena(), &arena);
    auto* barrier =
        dynamic_cast<serializer::proto::D3D12::ID3D12GraphicsCommandList::ResourceBarrier*>(message);
    ASSERT_NE(barrier, nullptr);
    // Presence is tested rather than value, since an unset count and a count of 0 are different
    // things in a capture.
    EXPECT_FALSE(barrier->has__numbarriers());
    EXPECT_FALSE(barrier->has__self());
    EXPECT_EQ(barrier->_pbarriers_size(), 0);
}

// The catalogue calls both methods "GetMessage", but their message classes are named GetMessageW.
// Code that derives a class name from the catalogue has to add the W.
TEST(Factory, GetMessageGivesTheWideMessage)
{
    Arena arena;
    Message* d3d12 = CreateCallMessage(0x200040014, &arena);
    ASSERT_NE(d3d12, nullptr);
    EXPECT_NE(dynamic_cast<serializer::proto::D3D12SDKLayers::ID3D12InfoQueue::GetMessageW*>(d3d12), nullptr);
    Message* dxgi = CreateCallMessage(0x200010007, &arena);
    ASSERT_NE(dxgi, nullptr);
    // Compared by descriptor name, which needs no generated header for this class.
    EXPECT_EQ(dxgi->GetDescriptor()->full_name(), "serializer.proto.DXGIDebug.IDXGIInfoQueue.GetMessageW");
}

TEST(Factory, ExamplesByName)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0x11000F0013, "serializer.proto.D3D12.ID3D12GraphicsCommandList.ResourceBarrier"},
        {0x1A, "serializer.proto.plb.plbMarker"},
        {0x0, "serializer.proto.windows.WaitForSingleObjectEx"},
    };
    Arena arena;
    for (const auto& [token, name] : cases)
    {
        Message* m = CreateCallMessage(token, &arena);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->GetDescriptor()->full_name(), name);
    }
}

// Sets a uint64/fixed64 field by name through reflection; false when the message has no such field.
bool SetHandle(Message& m, const char* field, uint64_t value)
{
    const FieldDescriptor* f = m.GetDescriptor()->FindFieldByName(field);
    // Reflection treats a setter of the wrong kind as a fatal error, so the field is checked
    // first. The C++ type covers both uint64 and fixed64.
    if (f == nullptr || f->is_repeated() || f->cpp_type() != FieldDescriptor::CPPTYPE_UINT64)
        return false;
    m.GetReflection()->SetUInt64(&m, f, value);
    return true;
}

// Every token: the factory's class follows the naming rule, the catalogue agrees on API, interface and
// method, and self_of reads the called object from the right field.
TEST(CallTables, EveryToken)
{
    // Keeps every message of the loop until the test ends.
    Arena arena;
    std::map<std::string, int> calls_per_api;
    // Belongs to no call, so each reader must recognise that the class is not its own and return
    // 0.
    const serializer::proto::common::FunctionToken foreign;
    for (const uint64_t token : vastel::tokens::kAllCallTokens)
    {
        SCOPED_TRACE(testing::Message() << "token 0x" << std::hex << token);
        const CallInfo& info = FindCallInfo(token);
        ASSERT_NE(info.api, nullptr);
        ASSERT_NE(info.method, nullptr);
        // Counts the calls by API for the comparison after the loop.
        ++calls_per_api[info.api];
        Message* m = CreateCallMessage(token, &arena);
        ASSERT_NE(m, nullptr);
        std::string method = info.method;
        // Follows the exception for the two info queues; without it their expected names would
        // lack the W.
        if (info.interface_name != nullptr && method == "GetMessage")
            method = "GetMessageW";
        // ResourceBarrier becomes
        // "serializer.proto.D3D12.ID3D12GraphicsCommandList.ResourceBarrier", and a free function
        // leaves the interface out, as in "serializer.proto.plb.plbMarker".
        std::string expected = std::string("serializer.proto.") + info.api + ".";
        if (info.interface_name != nullptr)
            expected += std::string(info.interface_name) + ".";
        expected += method;
        EXPECT_EQ(m->GetDescriptor()->full_name(), expected);
        EXPECT_EQ(m->ByteSizeLong(), 0u) << "a new message is empty";
        if (info.param_count > 0)
        {
            ASSERT_NE(info.param_names, nullptr);
            ASSERT_NE(info.param_types, nullptr);
            for (uint64_t i = 0; i < info.param_count; ++i)
                EXPECT_TRUE(info.param_names[i] && info.param_types[i] && *info.param_names[i] &&
                            *info.param_types[i]);
            if (info.interface_name != nullptr)
            {
                // The called object is parameter 0 of each method, so the real arguments start at
                // index 1 and param_count includes it.
                EXPECT_STREQ(info.param_names[0], "this");
                EXPECT_EQ(std::string(info.param_types[0]), std::string(info.interface_name) + "*");
            }
        }

        ASSERT_NE(info.self_of, nullptr);
        EXPECT_EQ(info.self_of(*m), 0u) << "an absent handle reads 0";
        EXPECT_EQ(info.self_of(foreign), 0u) << "a message of another class reads no object";
        // Works out which field should name the called object. Methods use _self, and free
        // functions have none unless one of the two rules below applies.
        const char* self_field = info.interface_name != nullptr ? "_self" : nullptr;
        // plbMarker is a free function whose message nevertheless carries _self.
        if (token == 0x1A)
            self_field = "_self";
        // Free functions that take a command list act on it. A method with such a parameter keeps
        // _self, hence the interface test.
        if (m->GetDescriptor()->FindFieldByName("_pcommandlist") != nullptr && info.interface_name == nullptr)
            self_field = "_pcommandlist";
        if (self_field != nullptr)
        {
            // Both halves of the value are nonzero, so a reader that cut the handle to 32 bits
            // would be caught.
            ASSERT_TRUE(SetHandle(*m, self_field, 0x0123456789ABCDEFull)) << self_field;
            EXPECT_EQ(info.self_of(*m), 0x0123456789ABCDEFull);
        }
        else
        {
            // Free functions act on no object, whatever their message holds.
            for (int i = 0; i < m->GetDescriptor()->field_count(); ++i)
                SetHandle(*m, m->GetDescriptor()->field(i)->name().c_str(), 77);
            // The uint64 fields that SetHandle could fill now hold 77, so a reader that took one
            // of them would not return 0.
            EXPECT_EQ(info.self_of(*m), 0u);
        }
    }
    // The whole map is compared, so a missing or unexpected API fails as well as a wrong count.
    // The numbers add up to the 973 checked below, so adding a call means changing its API's
    // number and that total.
    const std::map<std::string, int> expected = {
        {"windows", 9},      {"D3DCommon", 4},    {"DXGI", 58},        {"DXGI1_2", 43},
        {"DXGI1_3", 27},     {"DXGI1_4", 13},     {"DXGI1_5", 5},      {"DXGIDebug", 42},
        {"D3D11", 277},      {"D3D11_1", 51},     {"D3D11_2", 14},     {"D3D11_3", 26},
        {"D3D11_4", 16},     {"D3D11On12", 5},    {"D3D12", 202},      {"D3D12SDKLayers", 64},
        {"D3DCompiler", 24}, {"D3D11Shader", 43}, {"D3D12Shader", 21}, {"plb", 1},
        {"DXGI1_6", 7},      {"vrx12ext", 21},
    };
    EXPECT_EQ(calls_per_api, expected);
    EXPECT_EQ(vastel::tokens::kCallCount, 973u);
}

// Checks only that these functions are in the catalogue. That self_of reads _pcommandlist is
// checked in EveryToken, for the messages that have the field.
TEST(CallTables, CommandListFunctionsOfTheExtensionReadTheirCommandList)
{
    const char* names[] = {"SetCoarsePixelSizeState",
                           "RSSetViewports",
                           "ResourceBarrier",
                           "CopyTextureRegion",
                           "ClearProceduralTextureView",
                           "CopyProceduralTextureStatus",
                           "SetProceduralTextures"};
    int found = 0;
    for (const uint64_t token : vastel::tokens::kAllCallTokens)
    {
        const CallInfo& info = FindCallInfo(token);
        if (std::strcmp(info.api, "vrx12ext") != 0)
            continue;
        // A method matches at most one name, so each call adds 0 or 1 to the total.
        for (const char* name : names)
            found += std::strcmp(info.method, name) == 0;
    }
    EXPECT_EQ(found, 7);
}

TEST(CallTables, CreateDeviceActsOnNoObject)
{
    Arena arena;
    Message* m = CreateCallMessage(0x200000013, &arena);
    ASSERT_NE(m, nullptr);
    // Fills the first of the two fields that exists. At least one must, or the check below would
    // pass on an empty message and prove nothing.
    ASSERT_TRUE(SetHandle(*m, "_pdevice", 5) || SetHandle(*m, "_padapter", 5));
    // The call creates a device rather than acting on one, so a handle in its message must not be
    // taken for the called object.
    EXPECT_EQ(FindCallInfo(0x200000013).self_of(*m), 0u);
}

} // namespace
