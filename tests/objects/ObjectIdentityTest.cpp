// Identity, residency and the small object kinds: shaders, state objects, command signatures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "ObjectsTestSupport.h"
#include "objects/ShaderListing.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3D12CommandSignature.h"
#include "vastel/D3D12StateObject.h"
#include "vastel/D3DResource.h"
#include "vastel/D3DShader.h"

namespace vastel
{
namespace
{

// Every class: a version made with the copy constructor keeps the identity and the dynamic type.
TEST(ObjectVersions, CopiesKeepIdentityAndType)
{
    // One row per class. Both functions are typed on the DXObject base, so a single loop can
    // build, copy and check unrelated classes.
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<DXObject>()> make;
        std::function<std::shared_ptr<DXObject>(const DXObject&)> copy;
        DXObject::DXObjectType type;
    };
    // The argument is a null pointer used only to deduce T and is never dereferenced. The cast
    // back from the base is to a reference, so a row whose make and copy name unrelated classes
    // throws std::bad_cast instead of slicing quietly.
    auto copyOf = [](auto* sample)
    {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](const DXObject& object) -> std::shared_ptr<DXObject>
        { return std::make_shared<T>(dynamic_cast<const T&>(object)); };
    };
    // Static storage lets the captureless lambdas below name these descriptions, and keeps their
    // addresses valid for as long as the objects exist.
    static const D3D12_GRAPHICS_PIPELINE_STATE_DESC graphicsDesc{};
    static const D3D12_COMPUTE_PIPELINE_STATE_DESC computeDesc{};
    static const D3D12_PIPELINE_STATE_STREAM_DESC emptyStream{};
    // D3D12GraphicsPipelineState has two rows because its reported type depends on the description
    // it was built from: a plain description gives GraphicsPipelineState, a stream gives
    // StreamPipelineState. A copy has to carry that over, since the class alone does not settle
    // it.
    const Case cases[] = {
        {"committed",
         [] {
             return std::make_shared<D3D12CommittedResource>(DXObjectID(1), 10, nullptr, nullptr,
                                                             Qor::ByteView());
         },
         copyOf(static_cast<D3D12CommittedResource*>(nullptr)), DXObject::DXObjectType::Resource},
        {"placed",
         [] {
             return std::make_shared<D3D12PlacedResource>(DXObjectID(1), 10, nullptr, DXObjectID(2),
                                                          Qor::ByteView());
         },
         copyOf(static_cast<D3D12PlacedResource*>(nullptr)), DXObject::DXObjectType::Resource},
        {"reserved", [] { return std::make_shared<D3D12ReservedResource>(DXObjectID(1), 10, nullptr); },
         copyOf(static_cast<D3D12ReservedResource*>(nullptr)), DXObject::DXObjectType::Resource},
        {"swap chain",
         [] {
             return std::make_shared<D3D12SwapChainResource>(DXObjectID(1), 10, D3DResourceDesc{},
                                                             Qor::ByteView());
         },
         copyOf(static_cast<D3D12SwapChainResource*>(nullptr)), DXObject::DXObjectType::Resource},
        {"heap", [] { return test::MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2, 0); },
         copyOf(static_cast<D3D12DescriptorHeap*>(nullptr)), DXObject::DXObjectType::DescriptorHeap},
        {"srv", [] { return test::MakeSrv(0x20, 3, nullptr, 10); },
         copyOf(static_cast<D3D12DescriptorSRV*>(nullptr)), DXObject::DXObjectType::Descriptor},
        {"graphics",
         [] { return std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(1), 10, &graphicsDesc); },
         copyOf(static_cast<D3D12GraphicsPipelineState*>(nullptr)),
         DXObject::DXObjectType::GraphicsPipelineState},
        {"graphics stream",
         [] { return std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(1), 10, &emptyStream); },
         copyOf(static_cast<D3D12GraphicsPipelineState*>(nullptr)),
         DXObject::DXObjectType::StreamPipelineState},
        {"compute",
         [] { return std::make_shared<D3D12ComputePipelineState>(DXObjectID(1), 10, &computeDesc); },
         copyOf(static_cast<D3D12ComputePipelineState*>(nullptr)),
         DXObject::DXObjectType::ComputePipelineState},
        {"root signature",
         []
         {
             return std::make_shared<D3D12RootSignature>(DXObjectID(1), 10,
                                                         d3d_utilities::RootSignatureDesc(), DXObjectID{});
         },
         copyOf(static_cast<D3D12RootSignature*>(nullptr)), DXObject::DXObjectType::RootSignature},
        {"state object", [] { return std::make_shared<D3D12StateObject>(DXObjectID(1), 10, nullptr); },
         copyOf(static_cast<D3D12StateObject*>(nullptr)), DXObject::DXObjectType::StateObject},
        {"command list",
         [] {
             return std::make_shared<D3D12GraphicsCommandList>(DXObjectID(1), 10,
                                                               D3D12_COMMAND_LIST_TYPE_DIRECT);
         },
         copyOf(static_cast<D3D12GraphicsCommandList*>(nullptr)), DXObject::DXObjectType::CommandList},
        {"pageable", [] { return std::make_shared<D3D12Pageable>(DXObjectID(1), 10); },
         copyOf(static_cast<D3D12Pageable*>(nullptr)), DXObject::DXObjectType::Pageable},
    };
    for (const Case& c : cases)
    {
        const std::shared_ptr<DXObject> object = c.make();
        const std::shared_ptr<DXObject> copy = c.copy(*object);
        // The source is checked as well as the copy, which separates a wrong expectation in the
        // row from a type lost in copying. EXPECT rather than ASSERT lets the remaining rows run,
        // and the name tells which one failed.
        EXPECT_EQ(object->Type(), c.type) << c.name;
        EXPECT_EQ(copy->Type(), c.type) << c.name;
        EXPECT_EQ(copy->ID(), object->ID()) << c.name;
        // Compared with the source and not with a constant, because the rows differ: the heap
        // builder uses call index 1 where the others pass 10.
        EXPECT_EQ(copy->CreationCallIndex(), object->CreationCallIndex()) << c.name;
    }
}

TEST(Pageable, ResidencyTravelsWithCopies)
{
    // The cast gives the null a definite type, as the last parameter also takes other kinds of
    // argument, such as the Args record in the next test.
    D3D12CommandSignature signature(DXObjectID(11), 4, DXObjectID{},
                                    static_cast<const D3D12_COMMAND_SIGNATURE_DESC*>(nullptr));
    EXPECT_TRUE(signature.IsResident());
    signature.Evict();
    EXPECT_FALSE(signature.IsResident());
    // The copy has to be taken between Evict and MakeResident. It records "not resident", and the
    // original then changes back, so a flag shared between versions would show up as evicted
    // turning resident too.
    const D3D12CommandSignature evicted(signature);
    signature.MakeResident();
    EXPECT_TRUE(signature.IsResident());
    EXPECT_FALSE(evicted.IsResident());
    EXPECT_EQ(evicted.ID(), DXObjectID(11));
    EXPECT_EQ(evicted.CreationCallIndex(), 4);
    EXPECT_EQ(evicted.Type(), DXObject::DXObjectType::CommandSignature);
}

TEST(CommandSignature, KeepsDescriptionAndRootSignature)
{
    const D3D12_INDIRECT_ARGUMENT_DESC arguments[2] = {{D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, {}},
                                                       {D3D12_INDIRECT_ARGUMENT_TYPE_DRAW, {}}};
    // Shaped like the call's record. The constructor takes this local type, so it goes by the
    // member names and not by one fixed record type.
    struct Args
    {
        const D3D12_COMMAND_SIGNATURE_DESC* pDesc;
        ID3D12RootSignature* pRootSignature;
    };
    const D3D12_COMMAND_SIGNATURE_DESC desc{36, 2, arguments, 0};
    // ID 0 and a default DXObjectID compare equal, so this signature counts as having no root
    // signature.
    const D3D12CommandSignature signature(DXObjectID(1), 0, DXObjectID(0), Args{&desc, nullptr});
    EXPECT_EQ(signature.GetRootSignature(), DXObjectID{});
    EXPECT_EQ(signature.GetDesc().ByteStride, 36u);
    EXPECT_EQ(signature.GetDesc().NumArgumentDescs, 2u);
    // The arguments are the signature's own copy (and a copy's its own), so they outlive the record.
    const auto types = [](const D3D12CommandSignature& kept)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < kept.GetDesc().NumArgumentDescs; ++i)
            out.push_back(kept.GetDesc().pArgumentDescs[i].Type);
        return out;
    };
    EXPECT_NE(signature.GetDesc().pArgumentDescs, arguments);
    EXPECT_EQ(types(signature), (std::vector<uint32_t>{D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT,
                                                       D3D12_INDIRECT_ARGUMENT_TYPE_DRAW}));
    const D3D12CommandSignature copy(signature);
    // Copying the description member by member would leave the copy pointing into the original's
    // array. The pointers must therefore differ while the argument types stay equal.
    EXPECT_NE(copy.GetDesc().pArgumentDescs, signature.GetDesc().pArgumentDescs);
    EXPECT_EQ(types(copy), types(signature));
    // The record's pRootSignature is null here and the getter still answers 5: the root signature
    // comes from the ID argument, not from the record.
    EXPECT_EQ(D3D12CommandSignature(DXObjectID(1), 0, DXObjectID(5), Args{&desc, nullptr}).GetRootSignature(),
              DXObjectID(5));
}

TEST(StateObject, KeepsItsMessageAndLibrary)
{
    // A made-up address that is only compared. Construction, assignment and GetProto must hand the
    // pointer on without reading through it, or this test would crash.
    const auto* message =
        reinterpret_cast<const serializer::proto::D3D12::ID3D12Device5::CreateStateObject*>(0x1234);
    D3D12StateObject stateObject(DXObjectID(3), 9, message);
    EXPECT_EQ(stateObject.Type(), DXObject::DXObjectType::StateObject);
    EXPECT_EQ(stateObject.GetProto(), message);
    EXPECT_EQ(std::as_const(stateObject).DxilLibrary(), nullptr);
    const D3DShader library(ShaderType::Library);
    // The non-const getter returns a reference to the stored pointer, so this sets it; reads go
    // through std::as_const. The library is a local that the state object only borrows and must
    // not delete.
    stateObject.DxilLibrary() = &library;
    // Starts with a different ID, index and message, so the checks below pass only if assignment
    // replaces them. Identity is replaced too: ID 4 becomes 3.
    D3D12StateObject assigned(DXObjectID(4), 0, nullptr);
    assigned = stateObject;
    EXPECT_EQ(std::as_const(assigned).DxilLibrary(), &library);
    EXPECT_EQ(assigned.ID(), DXObjectID(3));
    EXPECT_EQ(assigned.GetProto(), message);
}

TEST(Shader, ConstructedEmpty)
{
    const D3DShader shader(ShaderType::Pixel);
    EXPECT_EQ(shader.Type(), ShaderType::Pixel);
    EXPECT_EQ(shader.Id(), 0u);
    EXPECT_TRUE(shader.EntryPoint().empty());
    EXPECT_TRUE(shader.Target().empty());
    EXPECT_TRUE(shader.ErrorMessages().empty());
    EXPECT_TRUE(shader.Defines().empty());
    EXPECT_TRUE(shader.RegisterRanges().empty());
    EXPECT_TRUE(shader.Code().empty());
    EXPECT_EQ(shader.Flags1(), 0u);
    // A default-made shader has the zero value of ShaderType, the same as value-initialising the
    // enum.
    EXPECT_EQ(D3DShader().Type(), ShaderType{});
}

TEST(Shader, CopiesAreSeparateAndMovesEmptyTheSource)
{
    D3DShader shader(ShaderType::Vertex);
    // Gives 1281 (5 * 256 + 1). Being non-zero, it cannot be confused with the 0 of a shader whose
    // ID was not copied.
    shader.Id() = (5ull << 8) | 1;
    shader.EntryPoint() = "main";
    shader.Code()[ShaderCodeLanguage::Dxil].push_back(Shader::SourceFile{"bytes", "", 0});
    shader.Defines().push_back(ShaderMacro{"A", "1"});
    shader.RegisterRanges().push_back(ShaderRegisterDescription{});
    shader.Flags1() = 3;

    // The copy is changed and the original read afterwards, which would expose storage shared
    // between the two.
    D3DShader copy(shader);
    copy.EntryPoint() = "other";
    EXPECT_EQ(shader.EntryPoint(), "main");
    EXPECT_EQ(copy.Code().at(ShaderCodeLanguage::Dxil).at(0).Text, "bytes");
    EXPECT_EQ(copy.Id(), shader.Id());

    D3DShader moved(std::move(copy));
    EXPECT_EQ(moved.EntryPoint(), "other");
    EXPECT_EQ(moved.Flags1(), 3u);
    // Reading a moved-from shader is intended here. The standard leaves a moved-from string
    // unspecified, so emptiness is a promise of D3DShader itself and its move operations have to
    // keep it.
    EXPECT_TRUE(copy.EntryPoint().empty());
    EXPECT_TRUE(copy.Code().empty());
    EXPECT_TRUE(copy.Defines().empty());
    EXPECT_TRUE(copy.RegisterRanges().empty());

    D3DShader assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Type(), ShaderType::Vertex);
    EXPECT_TRUE(moved.Code().empty());
    // A plain integer keeps its value under a memberwise move, so going from 3 to 0 takes an
    // explicit reset in the move assignment.
    EXPECT_EQ(moved.Flags1(), 0u);
}

// A listing made on demand stands in the map as an empty file until the host's getter asks; the frame file's
// reads give it whole, also once its keeper released it for another, and copies and moves carry it.
TEST(Shader, AListingMadeOnDemandAnswersAsIfHeld)
{
    // Depends on the bytecode alone, so a listing made a second time equals the first.
    const auto listingOf = [](const std::string& bytecode) { return "listing of " + bytecode; };
    const auto cache = std::make_shared<vastel::ListingCache>(1);
    const auto deferred = [&](const std::string& bytecode)
    {
        D3DShader shader(ShaderType::Pixel);
        shader.DeferListing(
            ShaderCodeLanguage::Dxbc,
            std::make_shared<const vastel::ShaderListing>(
                bytecode, listingOf, vastel::ShaderListing::Keep(listingOf(bytecode)), cache));
        return shader;
    };
    const auto read = [](const D3DShader& shader)
    {
        std::vector<Shader::SourceFile> files;
        return shader.CodeFiles(ShaderCodeLanguage::Dxbc, files) && files.size() == 1 ? files[0].Text
                                                                                      : "<none>";
    };
    D3DShader first = deferred("first"), second = deferred("second");
    // With a limit of 1 the cache holds on to the newest listing only: 17 bytes for "listing of
    // second", where both together would be 33.
    EXPECT_EQ(cache->KeptBytes(), listingOf("second").size());
    // The non-const getter shows the map as it stands and does not fill in the text, so this check
    // must come before a const Code() call on the same shader.
    EXPECT_EQ(first.Code().at(ShaderCodeLanguage::Dxbc).at(0).Text, "");
    // The summary reports text although the map entry is still empty, so it must take the deferred
    // listing into account.
    EXPECT_TRUE(std::as_const(first).SummarizeCode(ShaderCodeLanguage::Dxbc).holdsText);
    EXPECT_FALSE(std::as_const(first).SummarizeCode(ShaderCodeLanguage::Dxil).present);
    // Only the second listing is kept by now, so this one has to be made again from its bytecode.
    // Alternating the reads covers both the kept and the released case.
    EXPECT_EQ(read(first), "listing of first");
    EXPECT_EQ(read(second), "listing of second");
    EXPECT_EQ(read(first), "listing of first");

    const D3DShader copy(first);
    D3DShader moved(std::move(first));
    EXPECT_TRUE(std::as_const(first).Code().empty());
    // The move takes the deferred listing along with the map; had it stayed behind, this read
    // would still find a text.
    EXPECT_EQ(read(first), "<none>");
    EXPECT_EQ(read(copy), "listing of first");
    // The const getter fills the empty entry, which is why the non-const one on the next line now
    // sees the text as well. Swapping the two lines would break the second check.
    EXPECT_EQ(std::as_const(moved).Code().at(ShaderCodeLanguage::Dxbc).at(0).Text, "listing of first");
    EXPECT_EQ(moved.Code().at(ShaderCodeLanguage::Dxbc).at(0).Text, "listing of first");
    // Once the entry is filled, the read must still give one file and not the map's entry plus the
    // deferred listing.
    EXPECT_EQ(read(moved), "listing of first");
}

// A listing's text as the keeper holds it answers the bytes it was given; a large one lives in pages of its
// own, which are unmapped once its last holder lets it go (a heap block would stay with the allocator).
TEST(Shader, AKeptListingAnswersItsBytesAndALargeOneGivesItsPagesBack)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t large = vastel::ShaderListing::kOwnPagesFrom;
    // Covers empty, small, both sides of the threshold, and a size five bytes past a multiple of
    // it.
    for (const size_t size : {size_t(0), size_t(10), large - 1, large, 3 * large + 5})
    {
        SCOPED_TRACE(size);
        std::string text(size, 'x');
        // Scatters letters so that shifted or swapped blocks are noticed: index 0 gets 'a', index
        // 97 gets 't' (97 % 26 = 19), index 194 gets 'm'.
        for (size_t i = 0; i < size; i += 97)
            text[i] = static_cast<char>('a' + i % 26);
        vastel::ShaderListing::Text kept = vastel::ShaderListing::Keep(text);
        // Even an empty text yields a non-null holder. ASSERT, because the next line dereferences
        // it.
        ASSERT_TRUE(kept);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole text.
        EXPECT_TRUE(*kept == text);
        if (size < large)
            continue;
        // mincore needs a page-aligned address, so the data address is rounded down: with
        // 4096-byte pages 0x5010 becomes 0x5000. It is worked out now because kept is null later
        // on.
        const auto first = reinterpret_cast<uintptr_t>(kept->data()) / page * page;
        unsigned char resident[1];
        // Only the return value matters: 0 means the page is mapped, whether or not it is in
        // memory. The one-byte array suffices for one page.
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), page, resident), 0);
        vastel::ShaderListing::Text other = kept;
        kept.reset();
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), page, resident), 0); // still held
        other.reset();
        // Cleared after the release, so that the value checked below comes from mincore alone.
        // Avoid adding allocations here, as a new mapping could land on the same address.
        errno = 0;
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), page, resident), -1);
        EXPECT_EQ(errno, ENOMEM);
    }
}

} // namespace
} // namespace vastel
