// The D3D11 function, object, device-context and video call describers: node lists per call, arrays by
// their captured elements whatever the count beside them, and the calls that share a describer.
#include "CallTreeTesting.h"

#include <gtest/gtest.h>

namespace
{

using namespace calltree;

// A token picks the call to describe. The four device-context tokens after this one share the low
// 32 bits 0x001E000C and differ above them, as do the literal tokens in the device-context table,
// whose nodes all end in an ID3D11DeviceContext self and a return value.
constexpr uint64_t kCreateDevice = 0x10000000c;
constexpr uint64_t kPSSetShaderResources = 0x1001E000C;
constexpr uint64_t kIASetVertexBuffers = 0xB001E000C;
constexpr uint64_t kSOSetTargets = 0x1E001E000C;
constexpr uint64_t kCSSetUnorderedAccessViews = 0x3D001E000C;

// Free functions take no object, so none of these lists has a self node; the return value still
// closes the list.
TEST(D3D11FunctionDescribers, FeatureLevelsByCapturedElements)
{
    // A row holds a label, the token, the message fields in protobuf text form and the top-level
    // nodes in order. A node reads name:type=value, with U for unsigned, S for signed, F for float
    // and quotes for text. Without a value part it is a structure, an array with elements, an
    // unset string or a void result. In the first row the count stays U3 although no level was
    // captured, and the array itself becomes the text NULL.
    Check({
        {"no levels captured, a count of 3",
         kCreateDevice,
         "_featurelevels: 3",
         {"pAdapter:IDXGIAdapter*=U0", "DriverType:D3D_DRIVER_TYPE=S0", "Software:HMODULE=U0",
          "Flags:UINT=U0", "pFeatureLevels:const D3D_FEATURE_LEVEL*='NULL'", "FeatureLevels:UINT=U3",
          "SDKVersion:UINT=U0", "ppDevice:ID3D11Device**=U0", "pFeatureLevel:D3D_FEATURE_LEVEL*=S0",
          "ppImmediateContext:ID3D11DeviceContext**=U0", "return_value:HRESULT=S0"}},
        {"an empty subresource calculation",
         0xc,
         "",
         {"MipSlice:UINT=U0", "ArraySlice:UINT=U0", "MipLevels:UINT=U0", "return_value:UINT=U0"}},
        {"a swap chain description is a structure",
         0x20000000c,
         "_return_value { cast: -2005270527 }",
         {"pAdapter:IDXGIAdapter*=U0", "DriverType:D3D_DRIVER_TYPE=S0", "Software:HMODULE=U0",
          "Flags:UINT=U0", "pFeatureLevels:const D3D_FEATURE_LEVEL*='NULL'", "FeatureLevels:UINT=U0",
          "SDKVersion:UINT=U0", "pSwapChainDesc:const DXGI_SWAP_CHAIN_DESC*",
          "ppSwapChain:IDXGISwapChain**=U0", "ppDevice:ID3D11Device**=U0",
          "pFeatureLevel:D3D_FEATURE_LEVEL*=S0", "ppImmediateContext:ID3D11DeviceContext**=U0",
          "return_value:HRESULT=S-2005270527"}},
    });
    // The count says 0 but three levels are present: a listed value, one that is no feature level,
    // and an element with nothing set. The last field, without the plural s, is the separate
    // output pointer.
    const auto root = Describe(kCreateDevice, "_featurelevels: 0 _pfeaturelevels { cast: 45312 } "
                                              "_pfeaturelevels { cast: 12345 } _pfeaturelevels { } "
                                              "_pfeaturelevel { cast: 45056 }");
    // Elements take the parent's name behind a star and the type without const and pointer. The
    // odd 12345 passes through as a number, and the element with nothing set still gets a node,
    // with value 0.
    EXPECT_EQ(Lines(At(root, {"pFeatureLevels"})),
              (Nodes{"*pFeatureLevels:D3D_FEATURE_LEVEL=S45312", "*pFeatureLevels:D3D_FEATURE_LEVEL=S12345",
                     "*pFeatureLevels:D3D_FEATURE_LEVEL=S0"}));
    // The output pointer differs from the input array by one letter, so this catches a mix-up of
    // the two fields.
    EXPECT_EQ(Line(At(root, {"pFeatureLevel"})), "pFeatureLevel:D3D_FEATURE_LEVEL*=S45056");
}

// These calls are made on objects, so self comes right before the return value in each list.
TEST(D3D11ObjectDescribers, CallTable)
{
    // The same field name can need different handling: _pdata holds bytes in the first row and
    // shows as a fixed placeholder, but in the second it is an interface pointer and shows as the
    // number 42. The length 4294967296 is 2^32, which would read 0 if SIZE_T were cut to 32 bits.
    // An unset string has no value part, while a string set to empty shows as ''.
    Check({
        {"private data is never read",
         0x10001000c,
         "_pdata: \"xyz\" _pdatasize: 3",
         {"guid:GUID", "pDataSize:UINT*=U3", "pData:void*='{raw data}'", "self:ID3D11DeviceChild*=U0",
          "return_value:HRESULT=S0"}},
        {"an interface as private data",
         0x30001000c,
         "_pdata: 42 _return_value { cast: -2147024809 }",
         {"guid:GUID", "pData:const IUnknown*=U42", "self:ID3D11DeviceChild*=U0",
          "return_value:HRESULT=S-2147024809"}},
        {"a resource dimension pointer",
         0x5000c,
         "_presourcedimension { cast: 3 } _self: 12",
         {"pResourceDimension:D3D11_RESOURCE_DIMENSION*=S3", "self:ID3D11Resource*=U12",
          "return_value:void"}},
        {"a buffer description",
         0x6000c,
         "",
         {"pDesc:D3D11_BUFFER_DESC*", "self:ID3D11Buffer*=U0", "return_value:void"}},
        {"a counter description",
         0x1a000c,
         "",
         {"pDesc:D3D11_COUNTER_DESC*", "self:ID3D11Counter*=U0", "return_value:void"}},
        {"a view's resource",
         0xa000c,
         "_ppresource: 9",
         {"ppResource:ID3D11Resource**=U9", "self:ID3D11View*=U0", "return_value:void"}},
        {"a data size",
         0x17000c,
         "_return_value: 16",
         {"self:ID3D11Asynchronous*=U0", "return_value:UINT=U16"}},
        {"an absent instance name",
         0x2001b000c,
         "_pbufferlength: 4294967296",
         {"pInstanceName:LPSTR", "pBufferLength:SIZE_T*=U4294967296", "self:ID3D11ClassInstance*=U0",
          "return_value:void"}},
        {"a present empty type name",
         0x3001b000c,
         "_ptypename: \"\"",
         {"pTypeName:LPSTR=''", "pBufferLength:SIZE_T*=U0", "self:ID3D11ClassInstance*=U0",
          "return_value:void"}},
        {"a class instance without a type name",
         0x1001c000c,
         "_constantbufferoffset: 1 _sampleroffset: 4",
         {"pClassTypeName:LPCSTR", "ConstantBufferOffset:UINT=U1", "ConstantVectorOffset:UINT=U0",
          "TextureOffset:UINT=U0", "SamplerOffset:UINT=U4", "ppInstance:ID3D11ClassInstance**=U0",
          "self:ID3D11ClassLinkage*=U0", "return_value:HRESULT=S0"}},
    });
    // The row above can show a GUID just as a structure without a value; its four members have to
    // be there even when the message is empty.
    EXPECT_EQ(Lines(At(Describe(0x20001000c, ""), {"guid"})).size(), 4u);
}

// Parallel arrays of one call are captured as separate repeated fields, so each gets its own node
// and its own number of elements.
TEST(DeviceContextDescribers, ArraysOfViewsAndOfBuffersWithOffsets)
{
    // NumBuffers is 1 while two buffers, strides and offsets are captured, so a describer that
    // stopped at the count would lose the second of each.
    const auto vb =
        Describe(kIASetVertexBuffers, "_startslot: 1 _numbuffers: 1 _ppvertexbuffers: 100 "
                                      "_ppvertexbuffers: 200 _pstrides: 16 _pstrides: 32 _poffsets: 0 "
                                      "_poffsets: 64 _self: 5");
    // At the top level the three arrays show no value, because their contents sit in child nodes;
    // the count keeps the captured 1.
    EXPECT_EQ(Lines(vb),
              (Nodes{"StartSlot:UINT=U1", "NumBuffers:UINT=U1", "ppVertexBuffers:ID3D11Buffer* const*",
                     "pStrides:const UINT*", "pOffsets:const UINT*", "self:ID3D11DeviceContext*=U5",
                     "return_value:void"}));
    // Interface pointers in an array are written as unsigned handles, in captured order.
    EXPECT_EQ(Lines(At(vb, {"ppVertexBuffers"})),
              (Nodes{"*ppVertexBuffers:ID3D11Buffer=U100", "*ppVertexBuffers:ID3D11Buffer=U200"}));
    EXPECT_EQ(Lines(At(vb, {"pStrides"})), (Nodes{"*pStrides:UINT=U16", "*pStrides:UINT=U32"}));
    // An offset of 0 is a real element and must not be taken for a missing one.
    EXPECT_EQ(Lines(At(vb, {"pOffsets"})), (Nodes{"*pOffsets:UINT=U0", "*pOffsets:UINT=U64"}));

    // Here the count is too large instead: 4 buffers announced, one target captured and no
    // offsets.
    const auto so = Describe(kSOSetTargets, "_numbuffers: 4 _ppsotargets: 7");
    // ppSOTargets has an element and so shows no value, while pOffsets has none and shows NULL;
    // one array being empty does not affect the other.
    EXPECT_EQ(Lines(so),
              (Nodes{"NumBuffers:UINT=U4", "ppSOTargets:ID3D11Buffer* const*", "pOffsets:const UINT*='NULL'",
                     "self:ID3D11DeviceContext*=U0", "return_value:void"}));
    // One element and no padding up to the count of 4.
    EXPECT_EQ(Lines(At(so, {"ppSOTargets"})), (Nodes{"*ppSOTargets:ID3D11Buffer=U7"}));

    // The views of every stage: the count plays no part, the six stages write the same nodes.
    const char* none = "_numviews: 2";
    // NumViews says 2, yet with no view captured the array is NULL rather than two zero handles.
    const Nodes empty = {"StartSlot:UINT=U0", "NumViews:UINT=U2",
                         "ppShaderResourceViews:ID3D11ShaderResourceView* const*='NULL'",
                         "self:ID3D11DeviceContext*=U0", "return_value:void"};
    // The casts give the braced list a single element type, which the loop needs to deduce it. The
    // token is printed in hex on failure so that the stage at fault can be told from the others.
    for (const uint64_t token : {kPSSetShaderResources, uint64_t(0x34001E000C), uint64_t(0x3C001E000C)})
        EXPECT_EQ(Lines(Describe(token, none)), empty) << std::hex << token;
    // Count 1 against three captured views, the opposite mismatch to the empty list above.
    const auto three = Describe(kPSSetShaderResources, "_numviews: 1 _ppshaderresourceviews: 1 "
                                                       "_ppshaderresourceviews: 2 _ppshaderresourceviews: 3");
    EXPECT_EQ(Lines(At(three, {"ppShaderResourceViews"})).size(), 3u);
    // The last element lies beyond the count and still carries the full element type, without the
    // pointer and const parts of the array's type.
    EXPECT_EQ(At(three, {"ppShaderResourceViews"}).children[2].type, "ID3D11ShaderResourceView");

    // Unordered access views come with a second array of initial counts, which is left out of this
    // message.
    const auto uavs = Describe(kCSSetUnorderedAccessViews, "_numuavs: 2 _ppunorderedaccessviews: 8 "
                                                           "_ppunorderedaccessviews: 9");
    EXPECT_EQ(Lines(At(uavs, {"ppUnorderedAccessViews"})).size(), 2u);
    // The missing counts show NULL although two views were captured, so the two arrays are not
    // tied together.
    EXPECT_EQ(Line(At(uavs, {"pUAVInitialCounts"})), "pUAVInitialCounts:const UINT*='NULL'");
}

// Calls whose whole result fits in the top-level list; contents of arrays are looked up after the
// table.
TEST(DeviceContextDescribers, CallTable)
{
    // Enumerations are written as numbers whether they arrive by name (DEFERRED gives 1) or as a
    // raw cast (7 stays 7). Stencil 300 stays 300 despite its UINT8 type; cut to 8 bits it would
    // read 44. A missing colour or blend factor is an empty array and shows NULL, but a missing
    // box is a structure and shows no value. Unmap gets an extra _resource_data field, which must
    // add no node.
    Check({
        {"an empty draw",
         0x6001E000C,
         "",
         {"VertexCount:UINT=U0", "StartVertexLocation:UINT=U0", "self:ID3D11DeviceContext*=U0",
          "return_value:void"}},
        {"flush writes self alone",
         0x68001E000C,
         "_self: 1",
         {"self:ID3D11DeviceContext*=U1", "return_value:void"}},
        {"draw auto", 0x1F001E000C, "", {"self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"a deferred context",
         0x69001E000C,
         "_return_value { safe: D3D11_DEVICE_CONTEXT_DEFERRED }",
         {"self:ID3D11DeviceContext*=U0", "return_value:D3D11_DEVICE_CONTEXT_TYPE=S1"}},
        {"a context type outside the enumeration",
         0x69001E000C,
         "_return_value { cast: 7 }",
         {"self:ID3D11DeviceContext*=U0", "return_value:D3D11_DEVICE_CONTEXT_TYPE=S7"}},
        {"a stencil value is not cut to 8 bits",
         0x2E001E000C,
         "_stencil: 300 _depth: 0.5",
         {"pDepthStencilView:ID3D11DepthStencilView*=U0", "ClearFlags:UINT=U0", "Depth:FLOAT=F0.5",
          "Stencil:UINT8=U300", "self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"two colour components",
         0x2B001E000C,
         "_colorrgba: 1 _colorrgba: 0.25",
         {"pRenderTargetView:ID3D11RenderTargetView*=U0", "ColorRGBA:const FLOAT*",
          "self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"no colour",
         0x2B001E000C,
         "",
         {"pRenderTargetView:ID3D11RenderTargetView*=U0", "ColorRGBA:const FLOAT*='NULL'",
          "self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"query data is never read",
         0x16001E000C,
         "_datasize: 8 _return_value { cast: 1 }",
         {"pAsync:ID3D11Asynchronous*=U0", "pData:void*='{raw data}'", "DataSize:UINT=U8",
          "GetDataFlags:UINT=U0", "self:ID3D11DeviceContext*=U0", "return_value:HRESULT=S1"}},
        {"a compute shader without class instances",
         0x64001E000C,
         "_ppcomputeshader: 3 _pnumclassinstances: 2",
         {"ppComputeShader:ID3D11ComputeShader**=U3", "ppClassInstances:ID3D11ClassInstance**='NULL'",
          "pNumClassInstances:UINT*=U2", "self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"the geometry shader setter reads pShader",
         0x10001E000C,
         "_pshader: 11",
         {"pShader:ID3D11GeometryShader*=U11", "ppClassInstances:ID3D11ClassInstance* const*='NULL'",
          "NumClassInstances:UINT=U0", "self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"a copy without a box",
         0x27001E000C,
         "_dstx: 4",
         {"pDstResource:ID3D11Resource*=U0", "DstSubresource:UINT=U0", "DstX:UINT=U4", "DstY:UINT=U0",
          "DstZ:UINT=U0", "pSrcResource:ID3D11Resource*=U0", "SrcSubresource:UINT=U0",
          "pSrcBox:const D3D11_BOX*", "self:ID3D11DeviceContext*=U0", "return_value:void"}},
        {"map",
         0x7001E000C,
         "_presource: 2 _maptype { cast: 4 } _return_value { cast: -2005532132 }",
         {"pResource:ID3D11Resource*=U2", "Subresource:UINT=U0", "MapType:D3D11_MAP=S4", "MapFlags:UINT=U0",
          "pMappedResource:D3D11_MAPPED_SUBRESOURCE*", "self:ID3D11DeviceContext*=U0",
          "return_value:HRESULT=S-2005532132"}},
        {"unmap reads its parameters only",
         0x8001E000C,
         "_presource: 2 _subresource: 1 _resource_data { size: 9 }",
         {"pResource:ID3D11Resource*=U2", "Subresource:UINT=U1", "self:ID3D11DeviceContext*=U0",
          "return_value:void"}},
        {"no blend factor",
         0x1C001E000C,
         "_samplemask: 4294967295",
         {"pBlendState:ID3D11BlendState*=U0", "BlendFactor:const FLOAT*='NULL'",
          "SampleMask:UINT=U4294967295", "self:ID3D11DeviceContext*=U0", "return_value:void"}},
    });
    // The row above proves just that the array is not NULL; this checks both components, two and
    // not the four of a full colour.
    EXPECT_EQ(Lines(At(Describe(0x2B001E000C, "_colorrgba: 1 _colorrgba: 0.25"), {"ColorRGBA"})),
              (Nodes{"*ColorRGBA:FLOAT=F1", "*ColorRGBA:FLOAT=F0.25"}));
    // Elements with no field set still count, so two empty rectangles give two structure nodes.
    EXPECT_EQ(Lines(At(Describe(0x26001E000C, "_prects { } _prects { }"), {"pRects"})),
              (Nodes{"*pRects:D3D11_RECT", "*pRects:D3D11_RECT"}));
}

// Video objects follow the same rules for raw bytes, pointers and structures as the device
// context.
TEST(VideoDescribers, ObjectsAndContext)
{
    // The certificate shows the same placeholder whether bytes were captured or not. BOOL is
    // signed, so -1 stays -1, while a UINT of all one bits stays 4294967295. Pointers to single
    // numbers, such as pAlpha, show the number they point to and not an address.
    Check({
        {"a certificate is never read",
         0x10022000C,
         "_certificatesize: 0",
         {"CertificateSize:UINT=U0", "pCertificate:BYTE*='{raw data}'", "self:ID3D11AuthenticatedChannel*=U0",
          "return_value:HRESULT=S0"}},
        {"the crypto session's twin",
         0x30023000C,
         "_pcertificate: \"0123456789\"",
         {"CertificateSize:UINT=U0", "pCertificate:BYTE*='{raw data}'", "self:ID3D11CryptoSession*=U0",
          "return_value:HRESULT=S0"}},
        {"decoder buffers by captured elements",
         0x40027000C,
         "_numbuffers: 3",
         {"pDecoder:ID3D11VideoDecoder*=U0", "NumBuffers:UINT=U3",
          "pBufferDesc:const D3D11_VIDEO_DECODER_BUFFER_DESC*='NULL'", "self:ID3D11VideoContext*=U0",
          "return_value:HRESULT=S0"}},
        {"the target rectangle's Enabled",
         0xD0027000C,
         "_enabled: -1",
         {"pVideoProcessor:ID3D11VideoProcessor*=U0", "Enabled:BOOL*=S-1", "pRect:RECT*",
          "self:ID3D11VideoContext*=U0", "return_value:void"}},
        {"a stream's alpha",
         0x260027000C,
         "_penabled: -1 _palpha: 0.5 _streamindex: 2",
         {"pVideoProcessor:ID3D11VideoProcessor*=U0", "StreamIndex:UINT=U2", "pEnabled:BOOL*=S-1",
          "pAlpha:FLOAT*=F0.5", "self:ID3D11VideoContext*=U0", "return_value:void"}},
        {"an alpha fill mode pointer",
         0x100027000C,
         "_palphafillmode { cast: 3 } _pstreamindex: 4294967295",
         {"pVideoProcessor:ID3D11VideoProcessor*=U0",
          "pAlphaFillMode:D3D11_VIDEO_PROCESSOR_ALPHA_FILL_MODE*=S3", "pStreamIndex:UINT*=U4294967295",
          "self:ID3D11VideoContext*=U0", "return_value:void"}},
    });
    // One stream announced, two captured, the second with nothing set.
    const auto blt = Describe(0x2E0027000C, "_streamcount: 1 _pstreams { _enable: 1 } _pstreams { }");
    // The stream that has _enable set looks like the empty one at this level, because a
    // structure's fields belong to its children.
    EXPECT_EQ(Lines(At(blt, {"pStreams"})),
              (Nodes{"*pStreams:D3D11_VIDEO_PROCESSOR_STREAM", "*pStreams:D3D11_VIDEO_PROCESSOR_STREAM"}));
    EXPECT_EQ(Line(At(blt, {"StreamCount"})), "StreamCount:UINT=U1");
    // The output-extension setter and getter share one describer and its texts.
    const char* extension = "_pvideoprocessor: 3 _datasize: 16 _pdata: \"abc\" _return_value { cast: -1 }";
    // One message text serves both calls, so their messages must have the same field names for it
    // to parse.
    const auto set = Describe(0xC0027000C, extension);
    // Equal lists alone would not show that the content is right; the next check pins it down.
    EXPECT_EQ(Lines(set), Lines(Describe(0x130027000C, extension)));
    // The result has its own type name instead of HRESULT, and is signed all the same: the cast of
    // -1 shows as S-1.
    EXPECT_EQ(Lines(set), (Nodes{"pVideoProcessor:ID3D11VideoProcessor*=U3", "pExtensionGuid:const GUID*",
                                 "DataSize:UINT=U16", "pData:void*='{raw data}'",
                                 "self:ID3D11VideoContext*=U0", "return_value:APP_DEPRECATED_HRESULT=S-1"}));
    // A GUID behind a pointer is expanded into its four members too, even when it was not
    // captured.
    EXPECT_EQ(Lines(At(set, {"pExtensionGuid"})).size(), 4u);
}

} // namespace
