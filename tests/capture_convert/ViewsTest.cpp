// Converters of view, sampler and root-signature creation.
#include "ConvertTestSupport.h"

#include <google/protobuf/text_format.h>

#include <cstddef>
#include <vector>

using namespace convert_test;

namespace
{

// These tests build capture messages by hand, run the serializer's converters on them and compare
// the resulting native D3D12 structures with expected values. The fixture adds nothing of its own;
// the m_context and m_arena handed to each converter are inherited from ConvertTest. Many of the
// native descriptions hold a union, so the builder helpers give the competing alternatives
// different numbers, and a wrong choice or a stray write shows up as a wrong value. Other tests
// cover absent input, counts that disagree with the elements carried, and a blob that must stay in
// the message's own storage.
class ViewConverters : public ConvertTest
{
};

// Every alternative of the message is present, as a capture that wrote the whole union would carry
// it; only the one ViewDimension selects may reach the native union.
pd::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC EverySrvAlternative(int dimension)
{
    // The tens digit of most numbers below tells which alternative they belong to: 1x for the
    // buffer, 2x for Texture1D, 3x for Texture1DArray and so on. Since the native alternatives
    // overlap in memory, a failing check that reads 53 instead of 11 points straight at
    // Texture2DArray. Keep the numbers distinct when adding a field.
    pd::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC m;
    SetEnum(m.mutable__format(), DXGI_FORMAT_R32_FLOAT);
    SetEnum(m.mutable__viewdimension(), dimension);
    m.set__shader4componentmapping(D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING);
    // This needs 33 bits: a conversion that went through a 32-bit integer would give 0 here.
    m.mutable__buffer()->set__firstelement(0x100000000ull);
    m.mutable__buffer()->set__numelements(11);
    m.mutable__buffer()->set__structurebytestride(12);
    SetEnum(m.mutable__buffer()->mutable__flags(), D3D12_BUFFER_SRV_FLAG_RAW);
    m.mutable__texture1d()->set__mostdetailedmip(21);
    m.mutable__texture1d()->set__miplevels(22);
    m.mutable__texture1d()->set__resourceminlodclamp(2.5f);
    m.mutable__texture1darray()->set__mostdetailedmip(31);
    m.mutable__texture1darray()->set__arraysize(34);
    m.mutable__texture2d()->set__mostdetailedmip(1);
    m.mutable__texture2d()->set__miplevels(3);
    // Zero is set explicitly so that this field is present in the message, and the check on
    // PlaneSlice then expects 0 while its neighbours are nonzero.
    m.mutable__texture2d()->set__planeslice(0);
    m.mutable__texture2d()->set__resourceminlodclamp(0.5f);
    m.mutable__texture2darray()->set__firstarrayslice(53);
    m.mutable__texture2darray()->set__planeslice(55);
    m.mutable__texture2dms()->set__unusedfield_nothingtodefine(61);
    m.mutable__texture2dmsarray()->set__firstarrayslice(71);
    m.mutable__texture2dmsarray()->set__arraysize(72);
    m.mutable__texture3d()->set__miplevels(82);
    m.mutable__texturecube()->set__mostdetailedmip(91);
    m.mutable__texturecubearray()->set__first2darrayface(103);
    m.mutable__texturecubearray()->set__numcubes(104);
    // The location is a nested message rather than a plain number. Only its offset is filled in,
    // and the test expects exactly that offset in the native Location.
    m.mutable__raytracingaccelerationstructure()->mutable__location()->set__offset(0xABC0);
    return m;
}

TEST_F(ViewConverters, ShaderResourceViewConvertsTheDimensionItSelects)
{
    struct Case
    {
        D3D12_SRV_DIMENSION dimension;
        // Each check may read only the union member that belongs to its dimension, because the
        // others alias the same bytes. The lambdas capture nothing, which is what lets them
        // convert to this plain function pointer.
        void (*check)(const D3D12_SHADER_RESOURCE_VIEW_DESC&);
    };
    // The last row has no live alternative. It inspects Buffer because no other SRV alternative is
    // larger: its 20 bytes of fields are padded to 24, the size of Texture2DArray, so a zero
    // Buffer means that nothing leaked into the union from any of the filled alternatives.
    const Case cases[] = {
        {D3D12_SRV_DIMENSION_BUFFER,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.Buffer.FirstElement, 0x100000000ull);
             EXPECT_EQ(d.Buffer.NumElements, 11u);
             EXPECT_EQ(d.Buffer.StructureByteStride, 12u);
             EXPECT_EQ(d.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_RAW);
         }},
        {D3D12_SRV_DIMENSION_TEXTURE1D,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.Texture1D.MostDetailedMip, 21u);
             EXPECT_EQ(d.Texture1D.MipLevels, 22u);
             EXPECT_EQ(d.Texture1D.ResourceMinLODClamp, 2.5f);
         }},
        {D3D12_SRV_DIMENSION_TEXTURE1DARRAY,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.Texture1DArray.MostDetailedMip, 31u);
             EXPECT_EQ(d.Texture1DArray.ArraySize, 34u);
         }},
        {D3D12_SRV_DIMENSION_TEXTURE2D,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.Texture2D.MostDetailedMip, 1u);
             EXPECT_EQ(d.Texture2D.MipLevels, 3u);
             EXPECT_EQ(d.Texture2D.PlaneSlice, 0u);
             EXPECT_EQ(d.Texture2D.ResourceMinLODClamp, 0.5f);
         }},
        {D3D12_SRV_DIMENSION_TEXTURE2DARRAY,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.Texture2DArray.FirstArraySlice, 53u);
             EXPECT_EQ(d.Texture2DArray.PlaneSlice, 55u);
         }},
        {D3D12_SRV_DIMENSION_TEXTURE2DMS, [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         { EXPECT_EQ(d.Texture2DMS.UnusedField_NothingToDefine, 61u); }},
        {D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.Texture2DMSArray.FirstArraySlice, 71u);
             EXPECT_EQ(d.Texture2DMSArray.ArraySize, 72u);
         }},
        {D3D12_SRV_DIMENSION_TEXTURE3D,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d) { EXPECT_EQ(d.Texture3D.MipLevels, 82u); }},
        {D3D12_SRV_DIMENSION_TEXTURECUBE,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d) { EXPECT_EQ(d.TextureCube.MostDetailedMip, 91u); }},
        {D3D12_SRV_DIMENSION_TEXTURECUBEARRAY,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         {
             EXPECT_EQ(d.TextureCubeArray.First2DArrayFace, 103u);
             EXPECT_EQ(d.TextureCubeArray.NumCubes, 104u);
         }},
        {D3D12_SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE, [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d)
         { EXPECT_EQ(d.RaytracingAccelerationStructure.Location, 0xABC0u); }},
        {D3D12_SRV_DIMENSION_UNKNOWN,
         [](const D3D12_SHADER_RESOURCE_VIEW_DESC& d) { EXPECT_TRUE(AllZero(d.Buffer)); }},
    };
    for (const Case& c : cases)
    {
        // The checks are shared by the whole table, so a failure would otherwise not say which
        // dimension was being converted.
        SCOPED_TRACE(c.dimension);
        pd::ID3D12Device::CreateShaderResourceView message;
        message.set__presource(0x31);
        *message.mutable__pdesc() = EverySrvAlternative(c.dimension);
        message.mutable__destdescriptor()->set__offset(320);
        serializer::D3D12::ID3D12Device::CreateShaderResourceViewArgs args;
        serializer::ConvertCreateShaderResourceViewArgs(m_context, m_arena, message, args);
        // The message names resource 0x31, yet the native pointer must be null: this conversion
        // does not turn a captured resource value into an interface pointer. The destination
        // descriptor differs, as its offset of 320 arrives directly in ptr.
        EXPECT_EQ(args.pResource, nullptr);
        EXPECT_EQ(args.DestDescriptor.ptr, 320u);
        // An ASSERT leaves the test at once, which is needed here because the following lines and
        // c.check dereference pDesc. The remaining dimensions are then not run.
        ASSERT_NE(args.pDesc, nullptr);
        EXPECT_EQ(args.pDesc->Format, DXGI_FORMAT_R32_FLOAT);
        EXPECT_EQ(args.pDesc->ViewDimension, c.dimension);
        EXPECT_EQ(args.pDesc->Shader4ComponentMapping, unsigned(D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING));
        // The common fields above lie outside the union and are expected for every dimension,
        // including the unknown one; only this call looks inside the union.
        c.check(*args.pDesc);
    }
}

// With only the live alternative present, the absent later ones must not zero it.
TEST_F(ViewConverters, TargetAndAccessViewsKeepTheLiveAlternative)
{
    // Texture2D is followed by further alternatives such as Texture2DArray and Texture3D that
    // start at the same address. A converter that also wrote those from their absent messages
    // would turn the MipSlice of 4 back into 0.
    pd::ID3D12Device::CreateRenderTargetView rtv;
    SetEnum(rtv.mutable__pdesc()->mutable__format(), DXGI_FORMAT_R8G8B8A8_UNORM);
    SetEnum(rtv.mutable__pdesc()->mutable__viewdimension(), D3D12_RTV_DIMENSION_TEXTURE2D);
    rtv.mutable__pdesc()->mutable__texture2d()->set__mipslice(4);
    rtv.mutable__pdesc()->mutable__texture2d()->set__planeslice(1);
    serializer::D3D12::ID3D12Device::CreateRenderTargetViewArgs rtvArgs;
    serializer::ConvertCreateRenderTargetViewArgs(m_context, m_arena, rtv, rtvArgs);
    ASSERT_NE(rtvArgs.pDesc, nullptr);
    EXPECT_EQ(rtvArgs.pDesc->Texture2D.MipSlice, 4u);
    EXPECT_EQ(rtvArgs.pDesc->Texture2D.PlaneSlice, 1u);

    pd::PROTO_D3D12_RENDER_TARGET_VIEW_DESC buffer;
    // This calls the description converter directly, without the surrounding call arguments, so
    // the caller supplies the native structure. The first element has bits in both halves, 2 in
    // the high word and 1 in the low one, so losing or swapping a half is noticed.
    SetEnum(buffer.mutable__viewdimension(), D3D12_RTV_DIMENSION_BUFFER);
    buffer.mutable__buffer()->set__firstelement(0x200000001ull);
    buffer.mutable__buffer()->set__numelements(5);
    D3D12_RENDER_TARGET_VIEW_DESC bufferView{};
    serializer::ConvertD3D12_RENDER_TARGET_VIEW_DESC(m_context, m_arena, buffer, bufferView);
    EXPECT_EQ(bufferView.Buffer.FirstElement, 0x200000001ull);
    EXPECT_EQ(bufferView.Buffer.NumElements, 5u);

    pd::ID3D12Device::CreateUnorderedAccessView uav;
    // Both resource values are nonzero so that the null expectations below mean something: neither
    // the resource nor the counter resource is resolved by the conversion.
    uav.set__presource(1);
    uav.set__pcounterresource(2);
    SetEnum(uav.mutable__pdesc()->mutable__viewdimension(), D3D12_UAV_DIMENSION_BUFFER);
    auto* uavBuffer = uav.mutable__pdesc()->mutable__buffer();
    uavBuffer->set__firstelement(7);
    uavBuffer->set__numelements(8);
    uavBuffer->set__structurebytestride(16);
    // The counter offset is a 64-bit native field placed between the stride and the flags.
    // Checking the fields on both sides of it as well shows that each value landed in its own
    // slot.
    uavBuffer->set__counteroffsetinbytes(4096);
    SetEnum(uavBuffer->mutable__flags(), D3D12_BUFFER_UAV_FLAG_RAW);
    uav.mutable__destdescriptor()->set__offset(64);
    serializer::D3D12::ID3D12Device::CreateUnorderedAccessViewArgs uavArgs;
    serializer::ConvertCreateUnorderedAccessViewArgs(m_context, m_arena, uav, uavArgs);
    EXPECT_EQ(uavArgs.pResource, nullptr);
    EXPECT_EQ(uavArgs.pCounterResource, nullptr);
    ASSERT_NE(uavArgs.pDesc, nullptr);
    EXPECT_EQ(uavArgs.pDesc->Buffer.FirstElement, 7u);
    EXPECT_EQ(uavArgs.pDesc->Buffer.NumElements, 8u);
    EXPECT_EQ(uavArgs.pDesc->Buffer.StructureByteStride, 16u);
    EXPECT_EQ(uavArgs.pDesc->Buffer.CounterOffsetInBytes, 4096u);
    EXPECT_EQ(uavArgs.pDesc->Buffer.Flags, D3D12_BUFFER_UAV_FLAG_RAW);
    EXPECT_EQ(uavArgs.DestDescriptor.ptr, 64u);

    // The same union is tested with a texture alternative, because FirstWSlice and WSize overlap
    // the buffer's fields: three 32-bit values of 1, 2 and 3 must arrive where the buffer case
    // held a 64-bit first element.
    pd::PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC volume;
    SetEnum(volume.mutable__viewdimension(), D3D12_UAV_DIMENSION_TEXTURE3D);
    volume.mutable__texture3d()->set__mipslice(1);
    volume.mutable__texture3d()->set__firstwslice(2);
    volume.mutable__texture3d()->set__wsize(3);
    D3D12_UNORDERED_ACCESS_VIEW_DESC volumeView{};
    serializer::ConvertD3D12_UNORDERED_ACCESS_VIEW_DESC(m_context, m_arena, volume, volumeView);
    EXPECT_EQ(volumeView.Texture3D.MipSlice, 1u);
    EXPECT_EQ(volumeView.Texture3D.FirstWSlice, 2u);
    EXPECT_EQ(volumeView.Texture3D.WSize, 3u);

    pd::ID3D12Device::CreateDepthStencilView dsv;
    SetEnum(dsv.mutable__pdesc()->mutable__format(), DXGI_FORMAT_D32_FLOAT);
    SetEnum(dsv.mutable__pdesc()->mutable__viewdimension(), D3D12_DSV_DIMENSION_TEXTURE2DARRAY);
    // In a depth-stencil description Flags lies outside the union, between ViewDimension and the
    // alternatives, so it has to survive no matter which alternative is selected.
    SetEnum(dsv.mutable__pdesc()->mutable__flags(), D3D12_DSV_FLAG_READ_ONLY_DEPTH);
    dsv.mutable__pdesc()->mutable__texture2darray()->set__mipslice(2);
    dsv.mutable__pdesc()->mutable__texture2darray()->set__firstarrayslice(3);
    dsv.mutable__pdesc()->mutable__texture2darray()->set__arraysize(4);
    serializer::D3D12::ID3D12Device::CreateDepthStencilViewArgs dsvArgs;
    serializer::ConvertCreateDepthStencilViewArgs(m_context, m_arena, dsv, dsvArgs);
    ASSERT_NE(dsvArgs.pDesc, nullptr);
    EXPECT_EQ(dsvArgs.pDesc->Flags, D3D12_DSV_FLAG_READ_ONLY_DEPTH);
    EXPECT_EQ(dsvArgs.pDesc->Texture2DArray.MipSlice, 2u);
    EXPECT_EQ(dsvArgs.pDesc->Texture2DArray.FirstArraySlice, 3u);
    EXPECT_EQ(dsvArgs.pDesc->Texture2DArray.ArraySize, 4u);

    pd::ID3D12Device::CreateConstantBufferView cbv;
    // A captured GPU address has a resource part and an offset part. Only the offset is expected
    // in BufferLocation, so 0x50 with 256 gives 256 and not a sum of the two.
    cbv.mutable__pdesc()->mutable__bufferlocation()->set__resource(0x50);
    cbv.mutable__pdesc()->mutable__bufferlocation()->set__offset(256);
    cbv.mutable__pdesc()->set__sizeinbytes(512);
    serializer::D3D12::ID3D12Device::CreateConstantBufferViewArgs cbvArgs;
    serializer::ConvertCreateConstantBufferViewArgs(m_context, m_arena, cbv, cbvArgs);
    ASSERT_NE(cbvArgs.pDesc, nullptr);
    EXPECT_EQ(cbvArgs.pDesc->BufferLocation, 256u);
    EXPECT_EQ(cbvArgs.pDesc->SizeInBytes, 512u);
}

// The union of a converted view description as 32-bit words.
template <class Desc> std::vector<uint32_t> UnionWords(const Desc& desc)
{
    // Union members share one address, so the offset of any of them marks the start of the union;
    // Texture2D is used because both the render-target and the depth-stencil description have it.
    // For the render target this leaves (24 - 8) / 4 = 4 words, for depth-stencil (24 - 12) / 4 =
    // 3, which is why the expected lists below differ in length.
    constexpr size_t offset = offsetof(Desc, Texture2D);
    std::vector<uint32_t> words((sizeof(Desc) - offset) / 4);
    // Copying the bytes avoids reading the structure through an unrelated pointer type. It also
    // brings padding into the comparison, so a converted description has to start from cleared
    // memory.
    std::memcpy(words.data(), reinterpret_cast<const uint8_t*>(&desc) + offset, words.size() * 4);
    return words;
}

// Comparing the raw words of the whole union is stricter than reading the live fields: it also
// catches a 99 left behind the end of a short alternative. A one-field alternative such as
// Texture1D must therefore give {11, 0, 0, 0}.
TEST_F(ViewConverters, TargetViewsConvertTheAlternativeTheirDimensionSelects)
{
    // Every other alternative carries 99s, as a capture of the whole union would; none may reach
    // the native union.
    const std::string rtvDecoys =
        "_buffer { _firstelement: 99 _numelements: 99 } _texture1d { _mipslice: 99 } "
        "_texture1darray { _mipslice: 99 _firstarrayslice: 99 _arraysize: 99 } "
        "_texture2d { _mipslice: 99 _planeslice: 99 } "
        "_texture2darray { _mipslice: 99 _firstarrayslice: 99 _arraysize: 99 _planeslice: 99 } "
        "_texture2dms { _unusedfield_nothingtodefine: 99 } _texture2dmsarray { _firstarrayslice: 99 "
        "_arraysize: 99 } "
        "_texture3d { _mipslice: 99 _firstwslice: 99 _wsize: 99 }";
    // Depth-stencil views have no buffer or Texture3D alternative and no plane slice. The text
    // parser rejects unknown field names, so the render-target decoys could not be reused here.
    const std::string dsvDecoys =
        "_texture1d { _mipslice: 99 } _texture1darray { _mipslice: 99 _firstarrayslice: 99 _arraysize: 99 } "
        "_texture2d { _mipslice: 99 } _texture2darray { _mipslice: 99 _firstarrayslice: 99 _arraysize: 99 } "
        "_texture2dms { _unusedfield_nothingtodefine: 99 } _texture2dmsarray { _firstarrayslice: 99 "
        "_arraysize: 99 }";
    struct Case
    {
        // This picks the message type, the decoy text and the native structure, and with them the
        // number of words to expect.
        bool depthStencil;
        // A plain int, because the table also holds values without an enumerator: render-target
        // dimensions end at 8 and depth-stencil dimensions at 6, so 9 and 7 stand for unknown
        // ones.
        int dimension;
        // Text merged over the decoys. It has to name every field of the live alternative, since a
        // field left out would keep its 99 and fail the comparison.
        std::string live;
        // The union as little-endian 32-bit words. In the buffer row 51539607563 is 12 * 2^32 +
        // 11, so the 64-bit first element appears as 11 followed by 12; NumElements gives 13, and
        // the final 0 is the padding of the buffer alternative.
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {false,
         D3D12_RTV_DIMENSION_BUFFER,
         "_buffer { _firstelement: 51539607563 _numelements: 13 }",
         {11, 12, 13, 0}},
        {false, D3D12_RTV_DIMENSION_TEXTURE1D, "_texture1d { _mipslice: 11 }", {11, 0, 0, 0}},
        {false,
         D3D12_RTV_DIMENSION_TEXTURE1DARRAY,
         "_texture1darray { _mipslice: 11 _firstarrayslice: 12 _arraysize: 13 }",
         {11, 12, 13, 0}},
        {false,
         D3D12_RTV_DIMENSION_TEXTURE2D,
         "_texture2d { _mipslice: 11 _planeslice: 12 }",
         {11, 12, 0, 0}},
        {false,
         D3D12_RTV_DIMENSION_TEXTURE2DARRAY,
         "_texture2darray { _mipslice: 11 _firstarrayslice: 12 _arraysize: 13 _planeslice: 14 }",
         {11, 12, 13, 14}},
        {false,
         D3D12_RTV_DIMENSION_TEXTURE2DMS,
         "_texture2dms { _unusedfield_nothingtodefine: 11 }",
         {11, 0, 0, 0}},
        {false,
         D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY,
         "_texture2dmsarray { _firstarrayslice: 11 _arraysize: 12 }",
         {11, 12, 0, 0}},
        {false,
         D3D12_RTV_DIMENSION_TEXTURE3D,
         "_texture3d { _mipslice: 11 _firstwslice: 12 _wsize: 13 }",
         {11, 12, 13, 0}},
        {false, 9, "", {0, 0, 0, 0}},
        {true, D3D12_DSV_DIMENSION_TEXTURE1D, "_texture1d { _mipslice: 11 }", {11, 0, 0}},
        {true,
         D3D12_DSV_DIMENSION_TEXTURE1DARRAY,
         "_texture1darray { _mipslice: 11 _firstarrayslice: 12 _arraysize: 13 }",
         {11, 12, 13}},
        {true, D3D12_DSV_DIMENSION_TEXTURE2D, "_texture2d { _mipslice: 11 }", {11, 0, 0}},
        {true,
         D3D12_DSV_DIMENSION_TEXTURE2DARRAY,
         "_texture2darray { _mipslice: 11 _firstarrayslice: 12 _arraysize: 13 }",
         {11, 12, 13}},
        {true,
         D3D12_DSV_DIMENSION_TEXTURE2DMS,
         "_texture2dms { _unusedfield_nothingtodefine: 11 }",
         {11, 0, 0}},
        {true,
         D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY,
         "_texture2dmsarray { _firstarrayslice: 11 _arraysize: 12 }",
         {11, 12, 0}},
        {true, 7, "", {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((c.depthStencil ? "DSV " : "RTV ") + std::to_string(c.dimension));
        // The decoys go in first, together with the fields outside the union. Enumerations are
        // wrapped in a message with a cast field, here 40 for DXGI_FORMAT_D32_FLOAT and 2 for the
        // read-only stencil flag, as the expectations below confirm.
        const std::string text =
            "_format { cast: 40 } _viewdimension { cast: " + std::to_string(c.dimension) + " } " +
            (c.depthStencil ? "_flags { cast: 2 } " + dsvDecoys : rtvDecoys);
        if (c.depthStencil)
        {
            pd::PROTO_D3D12_DEPTH_STENCIL_VIEW_DESC m;
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &m));
            // The order and the choice of functions matter: ParseFromString clears the message
            // before reading, whereas MergeFromString keeps the decoys and overwrites just the
            // fields it names. With an empty live text nothing changes and only decoys remain.
            ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(c.live, &m));
            D3D12_DEPTH_STENCIL_VIEW_DESC native;
            // The native structure is declared without an initializer, and UnionWords compares
            // bytes that a short alternative does not cover, so they need a defined value before
            // the conversion.
            Clear(native);
            serializer::ConvertD3D12_DEPTH_STENCIL_VIEW_DESC(m_context, m_arena, m, native);
            EXPECT_EQ(native.Format, DXGI_FORMAT_D32_FLOAT);
            // The dimension is compared as a number because unknown values must be passed on
            // unchanged: 7 stays 7 even though no alternative is converted for it.
            EXPECT_EQ(uint32_t(native.ViewDimension), uint32_t(c.dimension));
            EXPECT_EQ(native.Flags, D3D12_DSV_FLAG_READ_ONLY_STENCIL);
            EXPECT_EQ(UnionWords(native), c.words);
        }
        else
        {
            pd::PROTO_D3D12_RENDER_TARGET_VIEW_DESC m;
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &m));
            ASSERT_TRUE(google::protobuf::TextFormat::MergeFromString(c.live, &m));
            D3D12_RENDER_TARGET_VIEW_DESC native;
            Clear(native);
            // The same sequence as for depth-stencil views, without the flags, which a
            // render-target description does not have.
            serializer::ConvertD3D12_RENDER_TARGET_VIEW_DESC(m_context, m_arena, m, native);
            EXPECT_EQ(native.Format, DXGI_FORMAT_D32_FLOAT);
            EXPECT_EQ(uint32_t(native.ViewDimension), uint32_t(c.dimension));
            EXPECT_EQ(UnionWords(native), c.words);
        }
    }
}

TEST_F(ViewConverters, AbsentDescriptionsGiveNullPointers)
{
    // The braces passed to the converters create empty messages, so the description is absent
    // rather than present with default fields. The two must stay distinguishable: absent gives a
    // null pDesc, which D3D12 treats as a request for a default view where it allows one.
    serializer::D3D12::ID3D12Device::CreateShaderResourceViewArgs srv;
    serializer::ConvertCreateShaderResourceViewArgs(m_context, m_arena, {}, srv);
    EXPECT_EQ(srv.pDesc, nullptr);
    serializer::D3D12::ID3D12Device::CreateSamplerArgs sampler;
    serializer::ConvertCreateSamplerArgs(m_context, m_arena, {}, sampler);
    EXPECT_EQ(sampler.pDesc, nullptr);
    EXPECT_EQ(sampler.DestDescriptor.ptr, 0u);
    serializer::D3D12::ID3D12Device::CreateRootSignatureArgs root;
    // AllZero is applied to the whole structure instead of to single members, so the arguments are
    // cleared beforehand. The empty message must then leave the blob pointer, its length, the
    // interface id and the output pointer at zero.
    Clear(root);
    serializer::ConvertCreateRootSignatureArgs(m_context, m_arena, {}, root);
    EXPECT_TRUE(AllZero(root));
}

TEST_F(ViewConverters, SamplerBorderColorTakesAtMostFourFloats)
{
    pd::ID3D12Device::CreateSampler message;
    auto* desc = message.mutable__pdesc();
    SetEnum(desc->mutable__filter(), D3D12_FILTER_ANISOTROPIC);
    SetEnum(desc->mutable__addressu(), D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    SetEnum(desc->mutable__addressv(), D3D12_TEXTURE_ADDRESS_MODE_MIRROR);
    SetEnum(desc->mutable__addressw(), D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    desc->set__miplodbias(-0.5f);
    desc->set__maxanisotropy(16);
    SetEnum(desc->mutable__comparisonfunc(), D3D12_COMPARISON_FUNC_LESS_EQUAL);
    // Six colors are supplied for a native array of four. They run from 0.125 to 0.75 in steps
    // that a float holds exactly, so the plain equality checks below are reliable.
    for (int i = 0; i < 6; ++i)
    {
        desc->add__bordercolor(0.125f * (i + 1));
    }
    desc->set__minlod(1.0f);
    desc->set__maxlod(8.0f);
    message.mutable__destdescriptor()->set__offset(32);
    serializer::D3D12::ID3D12Device::CreateSamplerArgs args;
    serializer::ConvertCreateSamplerArgs(m_context, m_arena, message, args);
    ASSERT_NE(args.pDesc, nullptr);
    EXPECT_EQ(args.pDesc->Filter, D3D12_FILTER_ANISOTROPIC);
    EXPECT_EQ(args.pDesc->AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    EXPECT_EQ(args.pDesc->AddressV, D3D12_TEXTURE_ADDRESS_MODE_MIRROR);
    EXPECT_EQ(args.pDesc->AddressW, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    EXPECT_EQ(args.pDesc->MipLODBias, -0.5f);
    EXPECT_EQ(args.pDesc->MaxAnisotropy, 16u);
    EXPECT_EQ(args.pDesc->ComparisonFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_EQ(args.pDesc->BorderColor[0], 0.125f);
    // The last color that fits is 0.125 * 4 = 0.5. The fifth and sixth, 0.625 and 0.75, would fall
    // on MinLOD and MaxLOD, which directly follow the array in the native structure.
    EXPECT_EQ(args.pDesc->BorderColor[3], 0.5f);
    EXPECT_EQ(args.pDesc->MinLOD, 1.0f); // not overwritten by the surplus colors
    EXPECT_EQ(args.pDesc->MaxLOD, 8.0f);
    EXPECT_EQ(args.DestDescriptor.ptr, 32u);
}

// Unlike an ordinary sampler, a static one stores its border color as a single enumeration value,
// so there is no array to bound and the field converts like the other enumerations.
TEST_F(ViewConverters, StaticSamplerCarriesAnEnumeratedBorderColor)
{
    pd::PROTO_D3D12_STATIC_SAMPLER_DESC message;
    SetEnum(message.mutable__filter(), D3D12_FILTER_MIN_MAG_MIP_POINT);
    SetEnum(message.mutable__bordercolor(), D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
    // The largest finite float must come through without rounding, as it is compared for exact
    // equality.
    message.set__maxlod(D3D12_FLOAT32_MAX);
    message.set__shaderregister(3);
    message.set__registerspace(1);
    SetEnum(message.mutable__shadervisibility(), D3D12_SHADER_VISIBILITY_PIXEL);
    D3D12_STATIC_SAMPLER_DESC native{};
    serializer::ConvertD3D12_STATIC_SAMPLER_DESC(m_context, m_arena, message, native);
    EXPECT_EQ(native.Filter, D3D12_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(native.BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
    EXPECT_EQ(native.MaxLOD, D3D12_FLOAT32_MAX);
    EXPECT_EQ(native.ShaderRegister, 3u);
    EXPECT_EQ(native.RegisterSpace, 1u);
    EXPECT_EQ(native.ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
}

// Builds a root parameter whose table, constants and descriptor are all present, with only the
// type telling which one counts. The type is an int so that callers can pass values without an
// enumerator.
pd::PROTO_D3D12_ROOT_PARAMETER EveryRootAlternative(int type)
{
    pd::PROTO_D3D12_ROOT_PARAMETER m;
    SetEnum(m.mutable__parametertype(), type);
    SetEnum(m.mutable__shadervisibility(), D3D12_SHADER_VISIBILITY_VERTEX);
    // The count agrees with the single range added below. The table converter limits the count to
    // the ranges carried, so both are needed for the range to appear in the native table.
    m.mutable__descriptortable()->set__numdescriptorranges(1);
    auto* range = m.mutable__descriptortable()->add__pdescriptorranges();
    SetEnum(range->mutable__rangetype(), D3D12_DESCRIPTOR_RANGE_TYPE_UAV);
    range->set__numdescriptors(4);
    range->set__baseshaderregister(2);
    range->set__registerspace(1);
    // This constant is 0xFFFFFFFF, which makes it a check that the offset keeps its full 32
    // unsigned bits.
    range->set__offsetindescriptorsfromtablestart(D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
    m.mutable__constants()->set__shaderregister(7);
    m.mutable__constants()->set__registerspace(8);
    m.mutable__constants()->set__num32bitvalues(9);
    m.mutable__descriptor()->set__shaderregister(5);
    m.mutable__descriptor()->set__registerspace(6);
    return m;
}

TEST_F(ViewConverters, RootParameterConvertsTheAlternativeItsTypeSelects)
{
    // These three types share the native Descriptor member. Its register and space overlap those
    // of Constants, so 5 and 6 prove the right source where 7 and 8 would reveal the wrong one.
    for (auto type :
         {D3D12_ROOT_PARAMETER_TYPE_CBV, D3D12_ROOT_PARAMETER_TYPE_SRV, D3D12_ROOT_PARAMETER_TYPE_UAV})
    {
        D3D12_ROOT_PARAMETER native{};
        serializer::ConvertD3D12_ROOT_PARAMETER(m_context, m_arena, EveryRootAlternative(type), native);
        EXPECT_EQ(native.ParameterType, type);
        EXPECT_EQ(native.ShaderVisibility, D3D12_SHADER_VISIBILITY_VERTEX);
        EXPECT_EQ(native.Descriptor.ShaderRegister, 5u);
        EXPECT_EQ(native.Descriptor.RegisterSpace, 6u);
    }

    D3D12_ROOT_PARAMETER constants{};
    // Type 1 is D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, and type 0 further down is the
    // descriptor table.
    serializer::ConvertD3D12_ROOT_PARAMETER(m_context, m_arena, EveryRootAlternative(1), constants);
    EXPECT_EQ(constants.Constants.ShaderRegister, 7u);
    EXPECT_EQ(constants.Constants.RegisterSpace, 8u);
    EXPECT_EQ(constants.Constants.Num32BitValues, 9u);

    D3D12_ROOT_PARAMETER table{};
    serializer::ConvertD3D12_ROOT_PARAMETER(m_context, m_arena, EveryRootAlternative(0), table);
    // Both the count and the pointer are asserted because the range is read through them
    // immediately afterwards.
    ASSERT_EQ(table.DescriptorTable.NumDescriptorRanges, 1u);
    ASSERT_NE(table.DescriptorTable.pDescriptorRanges, nullptr);
    const D3D12_DESCRIPTOR_RANGE& range = table.DescriptorTable.pDescriptorRanges[0];
    EXPECT_EQ(range.RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_UAV);
    EXPECT_EQ(range.NumDescriptors, 4u);
    EXPECT_EQ(range.BaseShaderRegister, 2u);
    EXPECT_EQ(range.RegisterSpace, 1u);
    EXPECT_EQ(range.OffsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);

    D3D12_ROOT_PARAMETER unknown{};
    // No root parameter type has the value 9, so none of the three alternatives may be written
    // even though all are present. DescriptorTable is examined because, with its 64-bit pointer,
    // it is the largest of them and spans the union.
    serializer::ConvertD3D12_ROOT_PARAMETER(m_context, m_arena, EveryRootAlternative(9), unknown);
    EXPECT_TRUE(AllZero(unknown.DescriptorTable));
}

TEST_F(ViewConverters, DescriptorTableCountIsBoundedByTheRangesPresent)
{
    struct Case
    {
        uint32_t count;
        int ranges;
        UINT expected;
    };
    // The expected count is the smaller of the declared and the carried one: 3 declared with none
    // carried gives 0, 5 with 2 gives 2, and 1 with 2 gives 1.
    for (const Case& c : {Case{3, 0, 0}, Case{5, 2, 2}, Case{1, 2, 1}})
    {
        pd::PROTO_D3D12_ROOT_DESCRIPTOR_TABLE message;
        message.set__numdescriptorranges(c.count);
        for (int i = 0; i < c.ranges; ++i)
        {
            // The ranges are numbered 1, 2 and so on, which lets the sum below identify which of
            // them were converted.
            message.add__pdescriptorranges()->set__numdescriptors(i + 1);
        }
        D3D12_ROOT_DESCRIPTOR_TABLE table{};
        serializer::ConvertD3D12_ROOT_DESCRIPTOR_TABLE(m_context, m_arena, message, table);
        EXPECT_EQ(table.NumDescriptorRanges, c.expected);
        // Whether the pointer is null depends on the ranges carried, not on the declared count:
        // with 3 declared and none present it has to be null.
        EXPECT_EQ(table.pDescriptorRanges == nullptr, c.ranges == 0);
        UINT total = 0;
        for (UINT i = 0; i < table.NumDescriptorRanges; ++i)
        {
            total += table.pDescriptorRanges[i].NumDescriptors;
        }
        // The first n ranges add up to n * (n + 1) / 2, so two give 3 and one gives 1. Taking the
        // second range instead of the first in the last case would give 2.
        EXPECT_EQ(total, c.expected * (c.expected + 1) / 2);
    }
}

TEST_F(ViewConverters, RootSignatureBlobIsUsedInPlaceWithABoundedLength)
{
    struct Case
    {
        const char* name;
        bool blob;
        uint64_t length;
        SIZE_T expected;
    };
    // The blob has 24 bytes when present. A smaller length is respected, a larger one is cut to
    // 24, and without a blob the length drops to 0 whatever was recorded.
    const Case cases[] = {
        {"as captured", true, 24, 24},
        {"shorter length kept", true, 10, 10},
        {"longer length cut to the bytes", true, 4096, 24},
        {"no bytes", false, 24, 0},
    };
    for (const Case& c : cases)
    {
        pd::ID3D12Device::CreateRootSignature message;
        message.set__nodemask(1);
        if (c.blob)
        {
            message.set__pblobwithrootsignature(std::string(24, '\x5A'));
        }
        message.set__bloblengthinbytes(c.length);
        SetGuid(message.mutable__riid(), kSampleGuid);
        message.set__ppvrootsignature(0x80);
        // A decoded parameter travels beside the blob in the same message; the blob pointer and
        // length are expected to be unaffected by it.
        message.set__numrootparameters(1);
        *message.add__prootparameters() = EveryRootAlternative(2);
        serializer::D3D12::ID3D12Device::CreateRootSignatureArgs args;
        serializer::ConvertCreateRootSignatureArgs(m_context, m_arena, message, args);
        EXPECT_EQ(args.nodeMask, 1u) << c.name;
        // Pointer identity is the point here: the arguments refer to the string inside the message
        // instead of a copy, so the message must outlive them and its blob must not be changed
        // meanwhile.
        EXPECT_EQ(args.pBlobWithRootSignature, c.blob ? message._pblobwithrootsignature().data() : nullptr)
            << c.name;
        EXPECT_EQ(args.blobLengthInBytes, c.expected) << c.name;
        EXPECT_TRUE(SameGuid(args.riid, kSampleGuid)) << c.name;
        // The captured value 0x80 only shows that the caller passed an output pointer. The test
        // requires some non-null pointer and not that number.
        EXPECT_NE(args.ppvRootSignature, nullptr) << c.name;
        const auto* bytes = static_cast<const unsigned char*>(args.pBlobWithRootSignature);
        unsigned sum = 0;
        // Reading each byte that the length promises shows that it stays within the blob: 24 bytes
        // of 0x5A add up to 2160. Without a blob the length is 0, so the null pointer is not read.
        for (SIZE_T i = 0; i < args.blobLengthInBytes; ++i)
        {
            sum += bytes[i];
        }
        EXPECT_EQ(sum, 0x5Au * c.expected) << c.name;
    }
}

TEST_F(ViewConverters, DecodedRootSignatureCountsAreBoundedByTheElementsCarried)
{
    pd::ID3D12Device::CreateRootSignature message;
    // Three parameters are declared but two are carried, so the native count has to be 2;
    // otherwise a reader of the native array would run past its end.
    message.set__numrootparameters(3);
    *message.add__prootparameters() = EveryRootAlternative(D3D12_ROOT_PARAMETER_TYPE_CBV);
    *message.add__prootparameters() = EveryRootAlternative(D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    message.set__numstaticsamplers(1);
    message.add__pstaticsamplers()->set__shaderregister(4);
    message.add__pstaticsamplers()->set__shaderregister(5); // more than counted: kept as captured
    D3D12_ROOT_SIGNATURE_DESC desc{};
    serializer::ConvertDecodedRootSignature(m_context, m_arena, message, desc);
    ASSERT_EQ(desc.NumParameters, 2u);
    // The two parameters have different types, so these checks show both that their order is kept
    // and that each is converted by its own type, including the nested table.
    EXPECT_EQ(desc.pParameters[0].Descriptor.ShaderRegister, 5u);
    EXPECT_EQ(desc.pParameters[1].DescriptorTable.NumDescriptorRanges, 1u);
    ASSERT_EQ(desc.NumStaticSamplers, 1u);
    EXPECT_EQ(desc.pStaticSamplers[0].ShaderRegister, 4u);
    // The message sets no flags, and an absent value is expected to read as none.
    EXPECT_EQ(desc.Flags, D3D12_ROOT_SIGNATURE_FLAG_NONE);

    D3D12_ROOT_SIGNATURE_DESC none{};
    // With nothing carried both arrays must be null as well as empty, so a consumer can pass the
    // description on without special handling.
    serializer::ConvertDecodedRootSignature(m_context, m_arena, {}, none);
    EXPECT_EQ(none.NumParameters, 0u);
    EXPECT_EQ(none.pParameters, nullptr);
    EXPECT_EQ(none.pStaticSamplers, nullptr);
}

} // namespace
