// Descriptors and descriptor heaps: what each kind answers, clones, and the heap's deep copy.
#include <array>
#include <map>
#include <utility>
#include <cstring>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "vastel/D3DResource.h"

namespace vastel
{
namespace
{

using test::MakeHeap;
using test::MakeRtv;
using test::MakeSampler;
using test::MakeSrv;

// Only for the default constructor, which no concrete kind exposes.
class PlainDescriptor : public D3DDescriptor
{
public:
    // The writable form returns a reference into the object, so an assignment through it changes
    // this descriptor; the const form returns the value.
    uint64_t& CPUHandleAddress() override { return m_handle; }
    uint64_t CPUHandleAddress() const override { return m_handle; }
    D3DDescriptorType DescriptorType() const override { return D3DDescriptorType::SRV; }
    // The caller owns the raw pointer this returns. The implicit copy constructor carries m_handle
    // over, so a clone starts at the same handle but keeps it in a member of its own.
    D3DDescriptor* Clone() const override { return new PlainDescriptor(*this); }

private:
    uint64_t m_handle = 0;
};

// Every value here comes from the base class's default constructor; the subclass adds only a
// handle.
TEST(Descriptor, DefaultConstructedHasNoIdentity)
{
    PlainDescriptor descriptor;
    EXPECT_EQ(descriptor.ID(), DXObjectID{});
    // The creation index starts at -2, below any index the other descriptors in these tests are
    // built with, so it can't be mistaken for the call at index 0.
    EXPECT_EQ(descriptor.CreationCallIndex(), -2);
    EXPECT_EQ(descriptor.Type(), DXObject::DXObjectType::Descriptor);
    EXPECT_EQ(descriptor.Resource(), DXObjectID{});
}

// A view made without a description answers null from Desc(), so a caller has to test the pointer
// before reading fields. The resource and handle don't depend on the description.
TEST(Descriptor, SrvWithoutDescriptionStillReportsResourceAndHandle)
{
    auto srv = MakeSrv(0x40, 77);
    EXPECT_EQ(srv->Desc(), nullptr);
    EXPECT_EQ(srv->Resource(), DXObjectID(77));
    EXPECT_EQ(srv->CPUHandleAddress(), 0x40u);
    EXPECT_EQ(srv->DescriptorType(), D3DDescriptor::D3DDescriptorType::SRV);
}

// A clone or copy is a view of its own: editing its handle changes neither the original nor a heap
// version holding the original.
TEST(Descriptor, ClonesAndCopiesEditNoOtherView)
{
    // The sampler takes no resource and the DSV is given a null one, so the Resource() comparison
    // below also covers kinds with nothing to name. Each original sits at handle 0x40, which both
    // edits below move away from.
    const std::pair<const char*, std::shared_ptr<D3DDescriptor>> cases[] = {
        {"SRV", MakeSrv(0x40, 77)},
        {"UAV", test::MakeUav(0x40, 77)},
        {"CBV", test::MakeCbv(0x40, 77)},
        {"Sampler", MakeSampler(0x40)},
        {"RTV", MakeRtv(0x40, 77)},
        {"DSV", std::make_shared<D3DDescriptorDSV>(DXObjectID{}, 1, nullptr, 0x40, nullptr)},
    };
    for (const auto& [name, original] : cases)
    {
        SCOPED_TRACE(name);
        auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x40);
        // The heap is of the CBV_SRV_UAV type for all six kinds: SetDescriptor files by handle,
        // and the lookup at the end relies on it keeping an RTV or DSV here too.
        heap->SetDescriptor(0x40, original);
        // Copied after the descriptor is set, so the heap and this version hold the same object.
        // An edit that leaked into the original would show in both.
        D3D12DescriptorHeap version(*heap);

        // Clone() hands over a raw pointer, and the unique_ptr takes ownership so that it is freed
        // at the end of each round.
        std::unique_ptr<D3DDescriptor> clone(original->Clone());
        // Writing through the returned reference is the edit under test. Reading 0x80 back shows
        // that it landed on the clone, so the later check for 0x40 on the original isn't passing
        // merely because nothing was written.
        clone->CPUHandleAddress() = 0x80;
        EXPECT_EQ(clone->CPUHandleAddress(), 0x80u);
        EXPECT_EQ(clone->CreationCallIndex(), original->CreationCallIndex());
        EXPECT_EQ(clone->DescriptorType(), original->DescriptorType());
        EXPECT_EQ(clone->Resource(), original->Resource());
        // typeid on the dereferenced pointers compares the dynamic types, so a kind that inherited
        // its parent's Clone() and came back as the parent would fail here.
        EXPECT_EQ(typeid(*clone), typeid(*original));

        // The copy constructor is exercised for the SRV and the sampler only; the other four kinds
        // are covered through Clone(). Each copy is destroyed at the end of its block, so the
        // checks after it also show that its destruction left the original intact.
        if (auto* srv = dynamic_cast<D3D12DescriptorSRV*>(original.get()))
        {
            D3D12DescriptorSRV copy(*srv);
            copy.CPUHandleAddress() = 0xC0;
        }
        else if (auto* sampler = dynamic_cast<D3D12DescriptorSampler*>(original.get()))
        {
            D3D12DescriptorSampler copy(*sampler);
            copy.CPUHandleAddress() = 0xC0;
        }

        EXPECT_EQ(original->CPUHandleAddress(), 0x40u);
        for (const D3D12DescriptorHeap* holder : {heap.get(), &version})
        {
            // FindDescriptor returns a pointer to the stored shared_ptr, or null when the handle
            // holds nothing, hence the double dereference below and the ASSERT before it.
            const auto* held = holder->FindDescriptor(0x40);
            ASSERT_NE(held, nullptr);
            EXPECT_EQ((*held)->CPUHandleAddress(), 0x40u);
        }
    }
}

TEST(Descriptor, NullRecordAnswersWithAHandleOfItsOwn)
{
    // The cast gives the null pointer a type, which tells the constructor which kind of argument
    // record is absent.
    D3D12DescriptorSampler sampler(DXObjectID{}, 4,
                                   static_cast<test::ResourcelessViewArgs<D3D12_SAMPLER_DESC>*>(nullptr));
    EXPECT_EQ(sampler.CPUHandleAddress(), 0u);
    EXPECT_EQ(sampler.Desc(), nullptr);
    // Even without a record there must be storage behind the returned reference. The 5 written
    // here has to survive into the copy, so that storage is part of what copying carries over.
    sampler.CPUHandleAddress() = 5;
    D3D12DescriptorSampler copy(sampler);
    EXPECT_EQ(copy.CPUHandleAddress(), 5u);
}

TEST(Descriptor, CbvKeepsResourceAndOffset)
{
    auto cbv = test::MakeCbv(0x20, 12, 256);
    EXPECT_EQ(cbv->Resource(), DXObjectID(12));
    EXPECT_EQ(cbv->Offset(), 256u);
    EXPECT_EQ(cbv->DescriptorType(), D3DDescriptor::D3DDescriptorType::CBV);
}

TEST(Descriptor, RenderTargetViewDescription)
{
    // As with the SRV, no native description means a null Desc(), not a zeroed one.
    EXPECT_EQ(MakeRtv(0x10, 3)->Desc(), nullptr);

    D3D12_RENDER_TARGET_VIEW_DESC native{};
    native.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    native.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
    // The native fields are MipSlice, FirstWSlice and WSize. The converted description has no
    // separate depth fields, so the W range 5 and 7 comes out as FirstArraySlice and ArraySize.
    native.Texture3D = {2, 5, 7};
    D3DDescriptorRTV rtv(DXObjectID{}, 1, DXObjectID(3), 0x10, &native);
    ASSERT_NE(rtv.Desc(), nullptr);
    EXPECT_EQ(rtv.Desc()->ViewDimension, 8u);
    EXPECT_EQ(rtv.Desc()->MipSlice, 2u);
    EXPECT_EQ(rtv.Desc()->FirstArraySlice, 5u);
    EXPECT_EQ(rtv.Desc()->ArraySize, 7u);

    native.ViewDimension = D3D12_RTV_DIMENSION_BUFFER;
    // The first element is 2^32, one more than 32 bits can hold: a conversion that narrowed it
    // would return 0.
    native.Buffer = {0x100000000ull, 9};
    EXPECT_EQ(ConvertRenderTargetViewDesc(native).FirstElement, 0x100000000ull);
    EXPECT_EQ(ConvertRenderTargetViewDesc(native).NumElements, 9u);
    // The native dimensions end at 8 (TEXTURE3D), so 9 is the nearest number without a meaning. It
    // converts to 0, the unknown dimension, instead of being passed through.
    native.ViewDimension = static_cast<D3D12_RTV_DIMENSION>(9);
    EXPECT_EQ(ConvertRenderTargetViewDesc(native).ViewDimension, 0u);
}

TEST(Descriptor, ViewDescriptionsCopyTheFieldsOfTheirDimension)
{
    // The native union holds 11, 12, 13, 14 as words; each dimension takes only its own fields.
    const uint32_t words[4] = {11, 12, 13, 14};
    struct Case
    {
        bool depthStencil;
        // The number in the native enum of the chosen kind. RTV and DSV number their dimensions
        // differently, so it means nothing without depthStencil.
        uint32_t dimension;
        // The result uses the RTV numbering for both kinds. DSV has no buffer dimension, so its
        // known values move up by one: native TEXTURE1D is 1 and becomes 2, native
        // TEXTURE2DMSARRAY is 6 and becomes 7.
        uint32_t viewDimension;
        // MipSlice, FirstArraySlice, ArraySize, PlaneSlice of the result.
        std::array<uint32_t, 4> fields;
    };
    // Where a word lands depends on the native layout. An RTV TEXTURE2D is MipSlice then
    // PlaneSlice, so 12 ends in the last column; a multisampled array has no mip, so 11 and 12
    // become the slice range. For a buffer the 64-bit first element spans words 11 and 12 and the
    // count is 13, seen here through MipSlice, FirstArraySlice and ArraySize.
    const Case cases[] = {
        {false, D3D12_RTV_DIMENSION_UNKNOWN, 0, {0, 0, 0, 0}},
        {false, D3D12_RTV_DIMENSION_BUFFER, 1, {11, 12, 13, 0}},
        {false, D3D12_RTV_DIMENSION_TEXTURE1D, 2, {11, 0, 0, 0}},
        {false, D3D12_RTV_DIMENSION_TEXTURE1DARRAY, 3, {11, 12, 13, 0}},
        {false, D3D12_RTV_DIMENSION_TEXTURE2D, 4, {11, 0, 0, 12}},
        {false, D3D12_RTV_DIMENSION_TEXTURE2DARRAY, 5, {11, 12, 13, 14}},
        {false, D3D12_RTV_DIMENSION_TEXTURE2DMS, 6, {0, 0, 0, 0}},
        {false, D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY, 7, {0, 11, 12, 0}},
        {false, D3D12_RTV_DIMENSION_TEXTURE3D, 8, {11, 12, 13, 0}},
        {false, 9, 0, {0, 0, 0, 0}},
        {true, D3D12_DSV_DIMENSION_UNKNOWN, 0, {0, 0, 0, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE1D, 2, {11, 0, 0, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE1DARRAY, 3, {11, 12, 13, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE2D, 4, {11, 0, 0, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE2DARRAY, 5, {11, 12, 13, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE2DMS, 6, {0, 0, 0, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY, 7, {0, 11, 12, 0}},
        {true, 7, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((c.depthStencil ? "DSV " : "RTV ") + std::to_string(c.dimension));
        // Both conversions produce this one type, which lets the two kinds share the checks after
        // the branch.
        D3DRenderTargetViewDesc out;
        if (c.depthStencil)
        {
            D3D12_DEPTH_STENCIL_VIEW_DESC native{};
            native.Format = DXGI_FORMAT_D32_FLOAT;
            // The number is copied in as bytes, so the rows with no matching enumerator (7 for
            // DSV, 9 for RTV) need no cast.
            std::memcpy(&native.ViewDimension, &c.dimension, sizeof(c.dimension));
            native.Flags = D3D12_DSV_FLAG_READ_ONLY_DEPTH;
            // The array view is the widest member filled. For DSV it is three words long, so 14 is
            // never copied in and PlaneSlice can only be 0.
            std::memcpy(&native.Texture2DArray, words, sizeof(native.Texture2DArray));
            out = ConvertDepthStencilViewDesc(native);
        }
        else
        {
            D3D12_RENDER_TARGET_VIEW_DESC native{};
            native.Format = DXGI_FORMAT_D32_FLOAT;
            std::memcpy(&native.ViewDimension, &c.dimension, sizeof(c.dimension));
            // The RTV array view has a fourth word, PlaneSlice, so all four numbers go in here.
            std::memcpy(&native.Texture2DArray, words, sizeof(native.Texture2DArray));
            out = ConvertRenderTargetViewDesc(native);
        }
        // The format is carried over even for unknown dimensions, whose other fields stay 0.
        EXPECT_EQ(out.Format, uint32_t(DXGI_FORMAT_D32_FLOAT));
        EXPECT_EQ(out.ViewDimension, c.viewDimension);
        const std::array<uint32_t, 4> fields = {out.MipSlice, out.FirstArraySlice, out.ArraySize,
                                                out.PlaneSlice};
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(Descriptor, DepthStencilViewFromResourceOrDescription)
{
    // Six slices and four samples make this a multisampled array, the one combination the table in
    // the next test doesn't hold.
    D3D12_RESOURCE_DESC texture{};
    texture.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    texture.DepthOrArraySize = 6;
    texture.SampleDesc.Count = 4;
    texture.Format = DXGI_FORMAT_D32_FLOAT;
    D3D12CommittedResource resource(DXObjectID(21), 0, &texture, nullptr, Qor::ByteView());

    D3DDescriptorDSV fromResource(DXObjectID{}, 1, &resource, 0x30, nullptr);
    // With no native description the view is derived from the resource: 7 is the multisampled
    // array dimension in the RTV numbering.
    EXPECT_EQ(fromResource.Desc().ViewDimension, 7u);
    EXPECT_EQ(fromResource.Desc().Format, uint32_t(DXGI_FORMAT_D32_FLOAT));
    EXPECT_FALSE(fromResource.IsDescInitFromArgs());
    EXPECT_EQ(fromResource.Resource(), DXObjectID(21));

    D3D12_DEPTH_STENCIL_VIEW_DESC native{};
    native.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    native.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
    native.Texture2DArray = {3, 1, 2};
    // Same resource, but now a description is given and wins outright: dimension, slices and
    // format all come from it, not from the texture's six slices, four samples and D32 format.
    D3DDescriptorDSV fromArgs(DXObjectID{}, 1, &resource, 0x30, &native);
    EXPECT_TRUE(fromArgs.IsDescInitFromArgs());
    EXPECT_EQ(fromArgs.Desc().ViewDimension, 5u);
    EXPECT_EQ(fromArgs.Desc().MipSlice, 3u);
    EXPECT_EQ(fromArgs.Desc().FirstArraySlice, 1u);
    EXPECT_EQ(fromArgs.Desc().ArraySize, 2u);
    EXPECT_EQ(fromArgs.Desc().Format, uint32_t(DXGI_FORMAT_D24_UNORM_S8_UINT));

    // With neither source the dimension is 0. Desc() of a DSV is not a pointer, so unlike the
    // RTV's it can be read here, and IsDescInitFromArgs() tells where it came from.
    D3DDescriptorDSV bare(DXObjectID{}, 1, nullptr, 0x30, nullptr);
    EXPECT_EQ(bare.Desc().ViewDimension, 0u);
    EXPECT_EQ(bare.Resource(), DXObjectID{});
}

TEST(Descriptor, DepthStencilDimensionFollowsTheResource)
{
    struct Case
    {
        D3D12_RESOURCE_DIMENSION dimension;
        uint16_t arraySize;
        uint32_t samples;
        uint32_t expected;
    };
    // More than one slice selects the array form and more than one sample the multisampled form. A
    // 3D texture stays at 8 with a size of 4, because DepthOrArraySize is its depth there, not a
    // slice count.
    const Case cases[] = {
        {D3D12_RESOURCE_DIMENSION_BUFFER, 1, 1, 1},    {D3D12_RESOURCE_DIMENSION_TEXTURE1D, 1, 1, 2},
        {D3D12_RESOURCE_DIMENSION_TEXTURE1D, 4, 1, 3}, {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, 1, 4},
        {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 2, 1, 5}, {D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, 8, 6},
        {D3D12_RESOURCE_DIMENSION_TEXTURE3D, 4, 1, 8}, {D3D12_RESOURCE_DIMENSION_UNKNOWN, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = c.dimension;
        desc.DepthOrArraySize = c.arraySize;
        desc.SampleDesc.Count = c.samples;
        D3D12CommittedResource resource(DXObjectID(1), 0, &desc, nullptr, Qor::ByteView());
        // The native description is null, so the dimension can come only from the resource.
        EXPECT_EQ(D3DDescriptorDSV(DXObjectID{}, 1, &resource, 0, nullptr).Desc().ViewDimension, c.expected)
            << c.dimension << " " << c.arraySize << " " << c.samples;
    }
}

TEST(DescriptorHeap, AddressRange)
{
    auto heap = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 16, 0x1000, 32, 0x9000);
    // The end is exclusive: 16 descriptors of 32 bytes are 512 bytes past the start. CPU and GPU
    // ranges share the size but each has its own start.
    EXPECT_EQ(heap->CPUEndAddress(), 0x1000u + 512);
    EXPECT_EQ(heap->GPUEndAddress(), 0x9000u + 512);
    EXPECT_EQ(heap->HeapType(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    EXPECT_EQ(heap->Type(), DXObject::DXObjectType::DescriptorHeap);
}

TEST(DescriptorHeap, CapturedTypeAboveThreeIsANumber)
{
    auto* args = new test::HeapArgs;
    const uint32_t captured = 9;
    // 9 lies beyond the enum's own members, so it is written into the field as bytes and must come
    // back as the same number, neither clamped nor replaced.
    std::memcpy(&args->Storage.Type, &captured, sizeof(captured));
    args->Storage.NumDescriptors = 4;
    // The record points into itself, so the pointer has to be set after allocation and would still
    // aim at the old Storage if the record were copied.
    args->pDescriptorHeapDesc = &args->Storage;
    D3D12DescriptorHeap heap(DXObjectID(5), 1, static_cast<const test::HeapArgs*>(args), 0x1000, 0, 32);
    const D3D12DescriptorHeap& base = heap;
    EXPECT_EQ(base.HeapType(), 9u);
    EXPECT_EQ(heap.HeapTypeValue(), 9u);
}

TEST(DescriptorHeap, CopySharesEveryDescriptor)
{
    auto heap = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16, 0x1000);
    heap->SetDescriptor(0x1000, MakeSrv(0x1000, 1, nullptr, 11));
    heap->SetDescriptor(0x1020, test::MakeUav(0x1020, 2));
    heap->SetDescriptor(0x1040, test::MakeCbv(0x1040, 3, 64));
    // Evicted before the copy is made, so the copy's IsResident() shows that the state was carried
    // over and not reset.
    heap->Evict();

    const D3D12DescriptorHeap copy(*heap);
    EXPECT_EQ(copy.ID(), heap->ID());
    EXPECT_FALSE(copy.IsResident());
    EXPECT_EQ(copy.CPUStartAddress(), heap->CPUStartAddress());
    // Together with the loop below this proves equality: the sizes match and each of the source's
    // handles is found in the copy.
    ASSERT_EQ(copy.CPUDescriptors().size(), 3u);
    // Descriptors never change, so a version holds the very objects of the one it was copied from.
    for (const auto& [handle, descriptor] : std::as_const(*heap).CPUDescriptors())
        EXPECT_EQ(copy.CPUDescriptors().at(handle), descriptor);
    // A later version's changes stay out of the earlier one.
    heap->EraseDescriptor(0x1000);
    EXPECT_EQ(copy.CPUDescriptors().count(0x1000), 1u);
}

// Versions copied one from the next, each changed after its copy was taken: every version answers
// exactly the descriptors it held when the next was copied from it, through both its lookup and its
// map, however the later ones changed.
TEST(DescriptorHeap, EveryVersionKeepsItsOwnDescriptors)
{
    constexpr uint64_t S = 0x10000;
    constexpr uint64_t kInc = 32;
    struct Step
    {
        const char* what;
        uint64_t handle;
        bool erase;
    };
    struct Case
    {
        const char* name;
        uint32_t count; // descriptors of the heap
        std::vector<Step> steps;
    };
    // The large heap's slots are picked around powers of 64: slot 64 is the first after a block of
    // 64, 4096 is 64 times 64, and 299999 is the last slot. In the last case S + 16 falls between
    // two slots, S + 8 * kInc is the heap's exclusive end and S - kInc lies before its start; the
    // heap must still keep all three.
    const Case cases[] = {
        {"create into empty slots",
         8,
         {{"create", S, false}, {"create", S + 7 * kInc, false}, {"create", S + 3 * kInc, false}}},
        {"overwrite a slot",
         8,
         {{"create", S + kInc, false}, {"overwrite", S + kInc, false}, {"overwrite", S + kInc, false}}},
        {"erase and create again",
         8,
         {{"create", S, false}, {"erase", S, true}, {"erase absent", S + kInc, true}, {"create", S, false}}},
        {"slots in different blocks of a large heap",
         300000,
         {{"first", S, false},
          {"block 64", S + 64 * kInc, false},
          {"block 4096", S + 4096 * kInc, false},
          {"last", S + 299999 * kInc, false},
          {"erase block 64", S + 64 * kInc, true},
          {"overwrite first", S, false}}},
        {"handles off the grid and outside the heap",
         8,
         {{"off grid", S + 16, false},
          {"on grid", S + kInc, false},
          {"past the end", S + 8 * kInc, false},
          {"erase off grid", S + 16, true},
          {"below the start", S - kInc, false}}},
    };
    for (const Case& c : cases)
    {
        // versions and expected grow in step, starting from one empty heap and one empty map, so
        // versions[v] is checked against expected[v] and a case of n steps ends with n + 1 of
        // each.
        std::vector<std::shared_ptr<D3D12DescriptorHeap>> versions{
            MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, c.count, S)};
        std::vector<std::map<uint64_t, std::shared_ptr<D3DDescriptor>>> expected{{}};
        uint64_t resource = 100;
        for (const Step& step : c.steps)
        {
            // The copy comes first and the step is applied to the copy alone. If a write went into
            // storage still shared with the previous version, that version would no longer match
            // its expected map.
            versions.push_back(std::make_shared<D3D12DescriptorHeap>(*versions.back()));
            expected.push_back(expected.back());
            if (step.erase)
            {
                versions.back()->EraseDescriptor(step.handle);
                expected.back().erase(step.handle);
            }
            else
            {
                // Each created view has a fresh resource number and is a new object, so an
                // overwrite of the same handle can be told from the view it replaced.
                auto view = MakeSrv(step.handle, ++resource);
                versions.back()->SetDescriptor(step.handle, view);
                expected.back()[step.handle] = view;
            }
        }
        // Checked only after the last step, so every version is read when all later ones have
        // already been changed.
        for (size_t v = 0; v < versions.size(); ++v)
        {
            const D3D12DescriptorHeap& version = *versions[v];
            const std::string at = std::string(c.name) + ", version " + std::to_string(v);
            EXPECT_EQ(version.DescriptorCount(), expected[v].size()) << at;
            // Each version is asked for every handle of the case, including those set only in
            // later versions, which it must not find.
            for (const Step& step : c.steps)
            {
                const auto wanted = expected[v].find(step.handle);
                const auto* found = version.FindDescriptor(step.handle);
                const std::shared_ptr<D3DDescriptor> held = found ? *found : nullptr;
                EXPECT_EQ(found != nullptr, wanted != expected[v].end())
                    << at << " at 0x" << std::hex << step.handle;
                // EXPECT doesn't stop the test, so when the two disagree this guard keeps the end
                // iterator from being dereferenced.
                if (found && wanted != expected[v].end())
                {
                    EXPECT_EQ(held, wanted->second) << at << " at 0x" << std::hex << step.handle;
                }
            }
            using Ordered = std::map<uint64_t, std::shared_ptr<D3DDescriptor>>;
            // The version is const, so this picks the read-only map and doesn't hand the heap's
            // contents out for writing. Copying into a std::map puts the entries in handle order
            // for the comparison.
            const auto& map = version.CPUDescriptors();
            EXPECT_EQ(Ordered(map.begin(), map.end()), expected[v]) << at;
        }
    }
}

// A heap whose map was handed out for writing holds what the map holds; a copy of it takes that and
// is changed apart from it.
TEST(DescriptorHeap, AWrittenMapIsWhatTheHeapHolds)
{
    auto heap = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x1000);
    heap->SetDescriptor(0x1000, MakeSrv(0x1000, 1));
    // Taken through the const overload and kept as a reference, so the next SetDescriptor must
    // show up in it without another call.
    const auto& built = std::as_const(*heap).CPUDescriptors();
    heap->SetDescriptor(0x1020, MakeSrv(0x1020, 2));
    EXPECT_EQ(built.size(), 2u); // the const map follows the heap's changes
    auto written = MakeSrv(0x1040, 3);
    heap->CPUDescriptors()[0x1040] = written;
    // An entry holding null still counts as held: FindDescriptor returns a non-null pointer to an
    // empty shared_ptr, whereas an absent handle gives a null pointer. The handle is also off the
    // grid, 16 bytes into a 32-byte slot.
    heap->CPUDescriptors()[0x1010] = nullptr;
    ASSERT_NE(heap->FindDescriptor(0x1040), nullptr);
    EXPECT_EQ(*heap->FindDescriptor(0x1040), written);
    ASSERT_NE(heap->FindDescriptor(0x1010), nullptr);
    EXPECT_EQ(*heap->FindDescriptor(0x1010), nullptr);
    // 0x1000 and 0x1020 came through SetDescriptor, 0x1040 and the null at 0x1010 through the map;
    // both routes feed one count.
    EXPECT_EQ(heap->DescriptorCount(), 4u);
    const D3D12DescriptorHeap copy(*heap);
    // One handle is removed through the map and one through the method, leaving 0x1020 and 0x1010.
    // The copy was made before either and keeps all four.
    heap->CPUDescriptors().erase(0x1040);
    heap->EraseDescriptor(0x1000);
    EXPECT_EQ(heap->DescriptorCount(), 2u);
    EXPECT_EQ(copy.DescriptorCount(), 4u);
    ASSERT_NE(copy.FindDescriptor(0x1040), nullptr);
    EXPECT_EQ(*copy.FindDescriptor(0x1040), written);
    EXPECT_NE(copy.FindDescriptor(0x1000), nullptr);
}

// A kept token names the version's descriptors: reads leave it equal, every change to what the heap holds
// (on its grid, off it, through a handed-out map) makes it differ.
TEST(DescriptorHeap, AContentsTokenFollowsEveryChange)
{
    // The heap has four slots, so 0x1060 is its last and still empty one, and 0x1004 lies off the
    // grid. Merely handing out the writable map counts as a change even though nothing is written,
    // since the heap isn't told of writes made through that reference.
    const struct
    {
        const char* name;
        void (*change)(D3D12DescriptorHeap&);
        bool changes;
    } cases[] = {
        {"reads",
         [](D3D12DescriptorHeap& heap)
         {
             // The result is dropped on purpose: only the effect of the lookup on the token
             // matters.
             heap.FindDescriptor(0x1000);
             std::as_const(heap).CPUDescriptors();
         },
         false},
        {"a copy made", [](D3D12DescriptorHeap& heap) { const D3D12DescriptorHeap copy(heap); }, false},
        {"a view replaced", [](D3D12DescriptorHeap& heap) { heap.SetDescriptor(0x1000, MakeSrv(0x1000, 9)); },
         true},
        {"a view in an empty slot",
         [](D3D12DescriptorHeap& heap) { heap.SetDescriptor(0x1060, MakeSrv(0x1060)); }, true},
        {"a view off the grid",
         [](D3D12DescriptorHeap& heap) { heap.SetDescriptor(0x1004, MakeSrv(0x1004)); }, true},
        {"a view erased", [](D3D12DescriptorHeap& heap) { heap.EraseDescriptor(0x1020); }, true},
        {"the map handed out", [](D3D12DescriptorHeap& heap) { heap.CPUDescriptors(); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto heap = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x1000);
        const auto first = MakeSrv(0x1000, 1);
        heap->SetDescriptor(0x1000, first);
        heap->SetDescriptor(0x1020, MakeSrv(0x1020, 2));
        const D3D12DescriptorHeap::ContentsToken kept = heap->Contents();
        // Taking a token is itself a read, so two taken in a row must be equal.
        EXPECT_EQ(kept, heap->Contents());
        c.change(*heap);
        EXPECT_EQ(!(kept == heap->Contents()), c.changes);
    }
    // Two versions that hold the same descriptors have equal tokens until one of them changes.
    auto heap = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 0x1000);
    heap->SetDescriptor(0x1000, MakeSrv(0x1000, 1));
    D3D12DescriptorHeap copy(*heap);
    EXPECT_EQ(copy.Contents(), heap->Contents());
    // Only the copy is edited, so its token parts from the heap's while the heap still answers
    // resource 1.
    copy.SetDescriptor(0x1000, MakeSrv(0x1000, 2));
    EXPECT_FALSE(copy.Contents() == heap->Contents());
    ASSERT_NE(heap->FindDescriptor(0x1000), nullptr);
    EXPECT_EQ((*heap->FindDescriptor(0x1000))->Resource(), DXObjectID(1));
}

// A block's token alone, with no whole-heap token taken: an edit in place of the same version must not change
// the block the token holds.
TEST(DescriptorHeap, ABlockTokenFollowsAChangeOfItsBlockOnly)
{
    const struct
    {
        const char* name;
        uint64_t slot;
        bool changes;
    } cases[] = {{"the token's block", 70, true}, {"another block", 130, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 256 views of 32 bytes: four leaves under one inner node.
        auto heap = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 256, 0x1000);
        // Slot 64 is the first of the second leaf, which covers slots 64 to 127. Slot 70 therefore
        // shares its block, while slot 130 belongs to the third.
        const uint64_t handle = 0x1000 + 64 * 32;
        heap->SetDescriptor(handle, MakeSrv(handle, 1));
        uint64_t handles = 0;
        // The second argument is filled in with the number of handles the block covers, 64 here.
        const D3D12DescriptorHeap::ContentsToken kept = heap->BlockContents(handle, handles);
        EXPECT_EQ(handles, 64u);
        const uint64_t written = 0x1000 + c.slot * 32;
        // The heap is edited directly, with no copy made, while the token is still held. For slot
        // 70 the write goes to 0x18C0, inside the token's block; for slot 130 it goes to 0x2040,
        // outside it.
        heap->SetDescriptor(written, MakeSrv(written, 2));
        EXPECT_EQ(!(kept == heap->BlockContents(handle, handles)), c.changes);
    }
}

TEST(DescriptorHeap, AssignmentReplacesWhatTheTargetHeld)
{
    auto source = MakeHeap(5, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 16, 0x1000);
    // These handles lie below the heap's start; the writable map takes them as they are.
    source->CPUDescriptors()[0xA0] = MakeSampler(0xA0);
    source->CPUDescriptors()[0xB0] = MakeSampler(0xB0);
    auto target = MakeHeap(6, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 0x2000);
    const auto targetB = MakeSampler(0xB0);
    // 0xB0 is held by both heaps and 0xC0 by the target alone, so the assignment has one entry to
    // replace and one to drop.
    target->CPUDescriptors()[0xB0] = targetB;
    target->CPUDescriptors()[0xC0] = MakeSampler(0xC0);

    *target = *source;
    EXPECT_EQ(target->ID(), DXObjectID(5));
    // The address range comes along with the identity: the target now ends at 0x1200 (0x1000 plus
    // 16 times 32) and no longer at its own 0x2080.
    EXPECT_EQ(target->CPUEndAddress(), source->CPUEndAddress());
    ASSERT_EQ(target->CPUDescriptors().size(), 2u);
    EXPECT_EQ(target->CPUDescriptors().count(0xC0), 0u);
    EXPECT_NE(target->CPUDescriptors().at(0xB0), targetB);
    // Assignment shares descriptors just as copying does: both heaps hold the same object.
    EXPECT_EQ(target->CPUDescriptors().at(0xA0), source->CPUDescriptors().at(0xA0));

    *target = *target;
    // Assigning a heap to itself must not release its descriptors before reading them; both are
    // still there.
    EXPECT_EQ(target->CPUDescriptors().size(), 2u);
}

} // namespace
} // namespace vastel
