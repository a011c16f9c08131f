// A host built against the resource classes' contract signatures and linked to libvastel.so as a host links.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "vastel/D3DResource.h"

namespace
{

using namespace vastel;

// Converts to a Qor::ByteView and to nothing else, so an argument of this type reaches only a parameter of
// the contract's Qor::ByteView forms: a deferred form would need a second conversion. Each call below
// therefore compiles only while the header declares the contract form, and links only while the library
// exports it.
struct ContractBytes
{
    Qor::ByteView view;
    operator Qor::ByteView() const { return view; }
};

// Argument records as the converters make them, reduced to the members the constructors read.
struct CommittedRecord
{
    const D3D12_RESOURCE_DESC* pDesc = nullptr;
    const D3D12_HEAP_PROPERTIES* pHeapProperties = nullptr;
};
struct PlacedRecord
{
    const D3D12_RESOURCE_DESC* pDesc = nullptr;
    void* pHeap = nullptr;
};

// A resource kind of the host's own, through the base class's contract constructor.
class HostResource : public D3DResource
{
public:
    explicit HostResource(const ContractBytes& bytes)
        : D3DResource(DXObjectID(9), 3, D3DResourceDesc{}, bytes)
    {
    }
    D3DResourceType ResourceType() const override { return D3DResourceType::Reserved; }
};

TEST(ContractSignatures, ResourcesTakeAndAnswerTheHostsBytes)
{
    static const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    const ContractBytes initial{Qor::ByteView(nullptr, bytes.data(), bytes.size())};
    static const D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER,
                                          0,
                                          8,
                                          1,
                                          1,
                                          1,
                                          DXGI_FORMAT_UNKNOWN,
                                          {1, 0},
                                          D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                                          D3D12_RESOURCE_FLAG_NONE};
    const struct
    {
        const char* what;
        std::function<std::shared_ptr<D3DResource>()> make;
    } cases[] = {
        {"committed",
         [&] { return std::make_shared<D3D12CommittedResource>(DXObjectID(1), 0, &desc, nullptr, initial); }},
        {"committed from its record",
         [&] {
             return std::make_shared<D3D12CommittedResource>(DXObjectID(1), 0, CommittedRecord{&desc},
                                                             initial);
         }},
        {"placed", [&]
         { return std::make_shared<D3D12PlacedResource>(DXObjectID(1), 0, &desc, DXObjectID(2), initial); }},
        {"placed from its record", [&]
         { return std::make_shared<D3D12PlacedResource>(DXObjectID(1), 0, PlacedRecord{&desc}, initial); }},
        {"swap chain",
         [&] {
             return std::make_shared<D3D12SwapChainResource>(DXObjectID(1), 0, ConvertResourceDesc(desc),
                                                             initial);
         }},
        {"the host's own kind", [&] { return std::make_shared<HostResource>(initial); }},
    };
    // The write's contract form, named by its exact type.
    void (D3DResource::*addUpdate)(uint64_t, const Qor::ByteView&) = &D3DResource::AddResourceUpdate;
    static const std::vector<uint8_t> written{0xAA, 0xBB};
    for (const auto& c : cases)
    {
        const std::shared_ptr<D3DResource> resource = c.make();
        const Qor::ByteView contents = resource->Data();
        EXPECT_EQ(contents.Begin(), bytes.data()) << c.what;
        EXPECT_EQ(resource->DataSize(), bytes.size()) << c.what;
        (resource.get()->*addUpdate)(2,
                                     ContractBytes{Qor::ByteView(nullptr, written.data(), written.size())});
        const Qor::ByteView updated = resource->Data();
        EXPECT_EQ(std::vector<uint8_t>(updated.Begin(), updated.End()),
                  (std::vector<uint8_t>{1, 2, 0xAA, 0xBB, 5, 6, 7, 8}))
            << c.what;
    }
}

} // namespace
