// Frame file tests: category tables, made-up views, the region walk, call objects, descriptor resolution
// and the erg queries over the sample, a real program's capture and small written frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CallNames.h"
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "Golden.h"
#include "TreeText.h"
#include "describe/DescribeContext.h"
#include "framefile/APIRegion.h"
#include "capture/calls/CallTokens.h"
#include "framefile/CallCategories.h"
#include "framefile/DXFactory.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "playback/ChannelHelper.h"
#include "playback/MemoryChannel.h"

namespace
{

using namespace vastel;

TEST(CallCategories, PrimaryFallbackAndDefaults)
{
    struct Case
    {
        uint64_t token;
        int category;
        bool primary;
    };
    const Case cases[] = {
        {0x3000F0013, 1, true},    // DrawInstanced
        {0x32000F0013, 5, true},   // ExecuteIndirect
        {0x100280013, 6, true},    // EndRenderPass
        {0x280013, 0, true},       // BeginRenderPass
        {0xF0013, 27, false},      // Close
        {0x10000F0013, 14, false}, // SetPipelineState
        {0x1A, 21, false},         // plbMarker
        {0x25000F0013, 15, false}, // OMSetRenderTargets: a command-list call in neither table
        {0x12002B0013, 15, false}, // a method of the fifth command-list version
        {0x1C00110013, 28, false}, // CreateCommittedResource
        {0x90002, 17, false},      // Present
    };
    for (const Case& c : cases)
    {
        const CallCategory got = CategoryOf(c.token);
        EXPECT_EQ(got.category, c.category) << std::hex << c.token;
        EXPECT_EQ(got.primary, c.primary) << std::hex << c.token;
    }
    EXPECT_TRUE(IsCommandListCall(tokens::D3D12_ID3D12CommandQueue_ExecuteCommandLists));
    EXPECT_FALSE(IsCommandListCall(0x1A));
}

TEST(FillFakeViewDescription, DimensionsAndMipCounts)
{
    struct Case
    {
        uint32_t dimension;
        uint64_t width;
        uint32_t height, depthOrArray, mips, subresource;
        D3D12_UAV_DIMENSION view;
        uint32_t mipSlice, firstSlice, arraySize, wSize;
    };
    const Case cases[] = {
        {3, 64, 64, 4, 3, 7, D3D12_UAV_DIMENSION_TEXTURE2DARRAY, 1, 2, 1, 0},
        {3, 1000, 1, 1, 0, 12, D3D12_UAV_DIMENSION_TEXTURE2D, 2, 0, 0, 0}, // ten mips
        {3, 1, 1, 1, 0, 3, D3D12_UAV_DIMENSION_TEXTURE2D, 0, 0, 0, 0},     // one mip
        {2, 16, 1, 3, 5, 6, D3D12_UAV_DIMENSION_TEXTURE1DARRAY, 1, 1, 1, 0},
        {4, 8, 8, 8, 4, 3, D3D12_UAV_DIMENSION_TEXTURE3D, 3, 0, 0, 1},
        {4, 8, 8, 8, 4, 2, D3D12_UAV_DIMENSION_TEXTURE3D, 2, 0, 0, 2},
        {4, 8, 8, 8, 4, 40, D3D12_UAV_DIMENSION_TEXTURE3D, 40, 0, 0, 1}, // no shift past the width
        {1, 256, 1, 1, 1, 0, D3D12_UAV_DIMENSION_BUFFER, 0, 0, 0, 0},
        {0, 256, 1, 1, 1, 0, D3D12_UAV_DIMENSION_UNKNOWN, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        D3DResourceDesc desc;
        desc.Dimension = c.dimension;
        desc.Width = c.width;
        desc.Height = c.height;
        desc.DepthOrArraySize = c.depthOrArray;
        desc.MipLevels = c.mips;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
        FillFakeViewDescription(view, desc, c.subresource);
        SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " subresource " << c.subresource);
        EXPECT_EQ(view.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(view.ViewDimension, c.view);
        if (c.dimension == 4)
        {
            EXPECT_EQ(view.Texture3D.MipSlice, c.mipSlice);
            EXPECT_EQ(view.Texture3D.WSize, c.wSize);
        }
        else if (c.dimension == 2 || c.dimension == 3)
        {
            EXPECT_EQ(view.Texture2DArray.MipSlice, c.mipSlice);
            EXPECT_EQ(view.Texture2DArray.FirstArraySlice, c.firstSlice);
            EXPECT_EQ(view.Texture2DArray.ArraySize, c.arraySize);
        }
    }
}

// A region the library did not make: the erg queries must refuse it.
class ForeignRegion final : public IAPIRegion
{
public:
    uint64_t Index() const override { return 0; }
    uint64_t ObjectId() const override { return 0x1302; }
    uint64_t FirstCall() const override { return 0; }
    uint64_t LastCall() const override { return 16; }
    const Qor::CVariantSimpleFlavor& FindObject(uint64_t) const override { return EmptyObjectValue(); }
    int Kind() const override { return 1; }
    const char* Name() const override { return "foreign"; }
    const APIRegionParameters* Parameters() const override { return &m_parameters; }

private:
    APIRegionParameters m_parameters;
};

class SampleFrame : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(frame.Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameOk); }
    const std::shared_ptr<IAPIRegion>& Erg(size_t i) { return frame.GetAPIRegions(kRegionErg).at(i); }

    DXFrameFile frame{nullptr};
};

TEST_F(SampleFrame, RegionsOfEveryType)
{
    struct Expected
    {
        int type;
        size_t count;
    };
    for (const Expected e : {Expected{2, 5}, Expected{3, 3}, Expected{5, 1}, Expected{6, 2}, Expected{12, 1}})
        EXPECT_EQ(frame.GetAPIRegions(e.type).size(), e.count) << "type " << e.type;
    std::vector<int> kinds;
    for (const auto& erg : frame.GetAPIRegions(kRegionErg))
        kinds.push_back(erg->Kind());
    EXPECT_EQ(kinds, (std::vector<int>{9, 0, 0, 1, 9}));
    const IAPIRegion& draw = *Erg(3);
    EXPECT_EQ(draw.FirstCall(), 5u);
    EXPECT_EQ(draw.LastCall(), 16u);
    EXPECT_EQ(draw.ObjectId(), 0x1302u);
    EXPECT_STREQ(draw.Name(), "DrawIndexedInstanced");
    EXPECT_EQ(draw.Parameters()->Kind, 1u);
    EXPECT_EQ(draw.Parameters()->Values[0], 3u);
    EXPECT_EQ(draw.Parameters()->Values[1], 1u);
    EXPECT_EQ(Erg(0)->Parameters()->Resources, (std::vector<uint64_t>{0x2001, 0x2003}));
    EXPECT_EQ(Erg(1)->Parameters()->Kind, 4u);
    EXPECT_EQ(Erg(1)->Parameters()->Ids[0], 0x1101u);
    // Spans closed without a call have no builder: every lookup is empty.
    EXPECT_TRUE(frame.GetAPIRegions(kRegionSubmission)[0]->FindObject(0x1302).IsEmpty());
    EXPECT_TRUE(frame.GetAPIRegions(7).empty());
}

TEST_F(SampleFrame, CallObjects)
{
    const auto& calls = frame.GetAPICalls(kFrameList);
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_EQ(&frame.GetAPICalls(7), &calls);
    const IAPICall& draw = *calls[16];
    EXPECT_STREQ(draw.Name(), "DrawIndexedInstanced");
    EXPECT_EQ(draw.Category(), 1);
    EXPECT_TRUE(draw.IsCategoryFromPrimaryMap());
    EXPECT_EQ(draw.InterfaceIndex(), 15);
    EXPECT_STREQ(draw.ObjectParameterName(0), "this");
    EXPECT_EQ(*draw.ObjectParameterValue(0), 0x1302u);
    EXPECT_STREQ(draw.ObjectParameterName(1), "");
    EXPECT_EQ(draw.ObjectParameterValue(1), nullptr);
    EXPECT_EQ(draw.ObjectParameterKind(0), 10);
    EXPECT_EQ(draw.ObjectParameterKind(1), -1);
    EXPECT_EQ(draw.Status(), 0);
    EXPECT_EQ(calls[18]->Category(), 27); // Close
    EXPECT_EQ(calls[5]->Category(), 15);  // OMSetRenderTargets
    EXPECT_FALSE(calls[5]->IsCategoryFromPrimaryMap());
    const auto& listA = frame.GetAPICalls(kPreFrameListA);
    ASSERT_EQ(listA.size(), 27u);
    EXPECT_STREQ(listA[6]->Name(), "CreateCommittedResource");
    EXPECT_EQ(listA[6]->Category(), 28);
    EXPECT_EQ(&frame.GetAPICalls(kPreFrameListA), &listA);
    EXPECT_EQ(frame.GetObjectName(0xDEAD), "");
}

TEST_F(SampleFrame, SecondOpenAndSecondBuildAreRefused)
{
    EXPECT_EQ(frame.Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameAlreadyOpened);
    EXPECT_EQ(frame.BuildAPIRegions(), kFrameAlreadyOpened);
    EXPECT_EQ(frame.GetAPICalls(kFrameList).size(), 21u);
    EXPECT_EQ(frame.GetAPIRegions(kRegionErg).size(), 5u);
}

TEST_F(SampleFrame, DescriptorResolution)
{
    // The clear's RTV at heap 0x1101 offset 0 views the back buffer.
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(3, 0x1101, 0), 0x2001u);
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(3, 0x1101, 4096), kNoResource); // nothing written there
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(3, 0, 0), kNoResource);         // heap id 0
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(0, 0x1101, 0), kNoResource);    // an allocator call
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(18, 0x1101, 0), kNoResource);   // Close: after the last erg
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(21, 0x1101, 0), kNoResource);   // past the frame
    EXPECT_EQ(frame.GetResourceIdByCpuDescriptor(3, 0x2003, 0), kNoResource);    // a resource, not a heap
    const ErgLookup draw = ErgLookup::ForQuery(Erg(3), "test");
    EXPECT_EQ(draw.Resource(0), nullptr);
    EXPECT_EQ(draw.Resource(0x1101), nullptr); // a heap is no resource
    ASSERT_NE(draw.Resource(0x2003), nullptr);
    EXPECT_EQ(draw.Resource(0x2003)->ID(), 0x2003u);
}

TEST_F(SampleFrame, GeometryOfTheDraw)
{
    ErgGeometry geometry;
    EXPECT_EQ(GeometryAtErg(Erg(3), &geometry), kErgGeometryOk);
    EXPECT_EQ(geometry.topology, 4u); // triangle list
    ASSERT_NE(geometry.inputLayout, nullptr);
    EXPECT_EQ(geometry.inputLayout->NumElements, 1u);
    EXPECT_EQ(geometry.indexBufferId, 0x2004u);
    EXPECT_EQ(geometry.indexFormat, static_cast<uint32_t>(DXGI_FORMAT_R16_UINT));
    ASSERT_EQ(geometry.indexData.Size(), 6u);
    EXPECT_EQ(geometry.indexData.Begin()[2], 1u); // indices 0, 1, 2
    ASSERT_EQ(geometry.vertexBuffers.size(), 1u);
    EXPECT_EQ(geometry.vertexBuffers[0].resourceId, 0x2003u);
    EXPECT_EQ(geometry.vertexBuffers[0].data.Size(), 36u);
    EXPECT_EQ(geometry.vertexBuffers[0].stride, 12u);
}

TEST_F(SampleFrame, TexturesOfBarriersAndClears)
{
    std::vector<ErgTexture> textures;
    TexturesAtErg(Erg(0), textures);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].resource->ID(), 0x2001u);
    EXPECT_EQ(textures[0].resourceKind, 0u); // a swap-chain buffer
    EXPECT_EQ(textures[1].resourceKind, 1u); // committed
    EXPECT_EQ(textures[1].usage, 1u);
    EXPECT_EQ(textures[1].viewKind, 0u);
    TexturesAtErg(Erg(1), textures); // a render-target clear lists nothing
    EXPECT_EQ(textures.size(), 2u);
    TexturesAtErg(Erg(0), textures); // appended, never cleared
    EXPECT_EQ(textures.size(), 4u);
}

TEST_F(SampleFrame, QueriesRefuseRegionsThatAreNoErgs)
{
    std::vector<ErgTexture> textures;
    std::vector<ErgShader> shaders;
    std::vector<ErgConstantBuffer> buffers;
    ErgGeometry geometry;
    const std::shared_ptr<IAPIRegion> regions[] = {nullptr, std::make_shared<ForeignRegion>(),
                                                   frame.GetAPIRegions(kRegionRenderTargetSpan)[0],
                                                   frame.GetAPIRegions(kRegionSubmission)[0]};
    for (const auto& region : regions)
    {
        TexturesAtErg(region, textures);
        ShadersAtErg(region, shaders);
        ConstantBuffersAtErg(region, buffers);
        EXPECT_EQ(GeometryAtErg(region, &geometry), kErgGeometryOk);
    }
    EXPECT_EQ(GeometryAtErg(Erg(3), nullptr), kErgGeometryOk);
    EXPECT_TRUE(textures.empty() && shaders.empty() && buffers.empty() && geometry.vertexBuffers.empty());
}

TEST(TriangleFrame, DrawOfARealProgram)
{
    DXFrameFile frame(nullptr);
    ASSERT_EQ(frame.Open(VASTEL_TRIANGLE_CAPTURE, true, false), kFrameOk);
    const auto& ergs = frame.GetAPIRegions(kRegionErg);
    ASSERT_EQ(ergs.size(), 4u);
    EXPECT_STREQ(ergs[2]->Name(), "DrawInstanced");
    EXPECT_EQ(ergs[2]->Parameters()->Values[0], 3u);
    ErgGeometry geometry;
    geometry.indexFormat = 77; // left as the host set it: the draw is not indexed
    // The vertex buffer is an upload heap the program writes during the frame.
    EXPECT_EQ(GeometryAtErg(ergs[2], &geometry), kErgGeometryDynamic);
    EXPECT_EQ(geometry.indexBufferId, 0u);
    EXPECT_EQ(geometry.indexFormat, 77u);
    ASSERT_EQ(geometry.vertexBuffers.size(), 1u);
    EXPECT_EQ(geometry.vertexBuffers[0].resourceId, 0xDu);
    EXPECT_EQ(geometry.vertexBuffers[0].data.Size(), 84u);
    EXPECT_EQ(geometry.vertexBuffers[0].stride, 28u);
    ASSERT_NE(geometry.inputLayout, nullptr);
    EXPECT_EQ(geometry.inputLayout->NumElements, 2u);
}

// Frames written for one behaviour each.
class WrittenFrame : public testing::Test
{
protected:
    int Open(const std::string& description, bool buildRegions = true)
    {
        return frame.Open(Write(description), buildRegions, false);
    }
    std::string Write(const std::string& description, const char* name = "frame.capture")
    {
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        const std::string path = dir.File(name);
        EXPECT_EQ(vastel::capture_writer::WriteCapture(description, path, options), "");
        return path;
    }
    const std::vector<std::shared_ptr<IAPIRegion>>& Regions(int type) { return frame.GetAPIRegions(type); }

    capture_test::ScratchDir dir;
    DXFrameFile frame{nullptr};
};

TEST_F(WrittenFrame, OpenStatuses)
{
    EXPECT_EQ(frame.Open(dir.File("missing.capture"), true, false), kFrameCannotOpen);
    DXFrameFile old(nullptr);
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    ASSERT_EQ(vastel::capture_writer::WriteCapture("api D3D12\nversion 257\npayload\n",
                                                   dir.File("old.capture"), options),
              "");
    EXPECT_EQ(old.Open(dir.File("old.capture"), true, false), kFrameVersionTooOld);
}

TEST_F(WrittenFrame, IncompleteCaptureKeepsWhatWasRead)
{
    ASSERT_EQ(Open("api D3D12\npayload\ncall ID3D12GraphicsCommandList::Close { _self: 0x1302 }\n"
                   "bytes hex \"01000000 08\"\n"),
              kFrameIncomplete);
    EXPECT_EQ(frame.GetAPICalls(kFrameList).size(), 1u);
    EXPECT_EQ(Regions(kRegionRenderTargetSpan).size(), 1u);
}

// A call whose token has no known message type keeps its index: the calls and regions behind it stay
// where a player counting every call finds them, each list has a stand-in call object in its place (so a
// host maps an index to its call object by position), and Open says that such a call was there. The same
// whether the frame's calls are described on the calling thread, on several, or without regions.
TEST_F(WrittenFrame, UnknownTokenKeepsItsPlaceInEveryList)
{
    const std::string description =
        "api D3D12\npre-frame-1\n"
        "token 0xFF00FF0012\nbytes hex \"02000000 0801\"\n"
        "call ID3D12Object::SetName { _self: 0x2003 _name: L\"Vertices\\0\" }\n"
        "pre-frame-2\n"
        "call ID3D12Device::CreateFence { _self: 0x1001 _ppfence: 0x3001 }\n"
        "token 0x7ABC0013\nbytes hex \"00000000\"\n"
        "call ID3D12Device::CreateFence { _self: 0x1001 _ppfence: 0x3002 }\n"
        "payload\n"
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 _vertexcountperinstance: 3 }\n"
        "token 0xFF00FF0012\nbytes hex \"00000000\"\n"
        "call ID3D12GraphicsCommandList::SetPipelineState { _self: 0x10 _ppipelinestate: 0x40 }\n"
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 _vertexcountperinstance: 6 }\n"
        "call ID3D12GraphicsCommandList::ResourceBarrier { _self: 0x10 _numbarriers: 1 _pbarriers { _type { "
        "safe: D3D12_RESOURCE_BARRIER_TYPE_UAV } _uav { _presource: 0x31 } } }\n"
        "end\n";
    ASSERT_EQ(Open(description), kFrameMissingMessage);
    EXPECT_EQ(frame.Loader().GetUnknownCallCount(), 3u);
    EXPECT_EQ(frame.GetObjectName(0x2003), "Vertices");
    EXPECT_EQ(frame.Loader().GetFrameCalls()[2].index, 7);

    const auto names = [](const std::vector<std::shared_ptr<IAPICall>>& calls)
    {
        std::vector<std::string> out;
        for (const auto& call : calls)
            out.push_back(call ? call->Name() : "(none)");
        return out;
    };
    const std::vector<std::string> frameNames = {"DrawInstanced", "unknown call 0xFF00FF0012",
                                                 "SetPipelineState", "DrawInstanced", "ResourceBarrier"};
    EXPECT_EQ(names(frame.GetAPICalls(kPreFrameListA)),
              (std::vector<std::string>{"unknown call 0xFF00FF0012", "SetName"}));
    EXPECT_EQ(names(frame.GetAPICalls(kPreFrameListB)),
              (std::vector<std::string>{"CreateFence", "unknown call 0x7ABC0013", "CreateFence"}));
    EXPECT_EQ(names(frame.GetAPICalls(kFrameList)), frameNames);

    // The stand-in: no arguments, no object, the category of a call outside every table, no failure.
    const IAPICall& unknown = *frame.GetAPICalls(kPreFrameListB)[1];
    EXPECT_EQ(unknown.Category(), 28);
    EXPECT_FALSE(unknown.IsCategoryFromPrimaryMap());
    EXPECT_TRUE(unknown.Arguments()->empty());
    EXPECT_EQ(*unknown.ObjectParameterValue(0), 0u);
    EXPECT_EQ(unknown.Status(), 0);
    EXPECT_EQ(unknown.InterfaceIndex(), 0x7ABC);

    // Every erg's last call is the erg's own call object, on one describing thread or several.
    for (const unsigned workers : {1u, 3u})
    {
        DXFrameFile spread(nullptr);
        spread.SetDescribeWorkers(workers, 1);
        ASSERT_EQ(spread.Open(dir.File("frame.capture"), true, false), kFrameMissingMessage);
        const auto& calls = spread.GetAPICalls(kFrameList);
        EXPECT_EQ(names(calls), frameNames) << workers;
        const auto& ergs = spread.GetAPIRegions(kRegionErg);
        ASSERT_EQ(ergs.size(), 3u);
        for (const auto& erg : ergs)
        {
            ASSERT_LT(erg->LastCall(), calls.size());
            EXPECT_EQ(calls[erg->LastCall()]->Name(), frameNames[erg->LastCall()]) << workers;
            EXPECT_EQ(calls[erg->LastCall()]->Category(), erg->Kind()) << workers;
        }
        EXPECT_EQ(ergs[1]->LastCall(), 3u);
    }
    // Without regions the call objects are made on first request, in place too; Open still says so.
    DXFrameFile listed(nullptr);
    ASSERT_EQ(listed.Open(dir.File("frame.capture"), false, false), kFrameMissingMessage);
    EXPECT_EQ(names(listed.GetAPICalls(kFrameList)), frameNames);
}

// Each kind of damage on its own makes Open say that the view is incomplete; a call whose message does not
// parse keeps its place with what was parsed, a call outside any section is left out.
TEST_F(WrittenFrame, EveryDamageMakesOpenSaySo)
{
    const std::string draw =
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 _vertexcountperinstance: 3 }\n";
    const std::string unparsable = "bytes hex \"02000000 ffff\"\n";
    struct Case
    {
        const char* what;
        std::string before;  // ahead of the frame's section marker
        std::string inFrame; // between the frame's two draws
        size_t frameCalls;
    };
    const Case cases[] = {
        {"call message", "", "token 0x3000F0013\n" + unparsable, 3},
        {"call of random bytes", "", "token 0x3000F0013\nbytes hex \"03000000 0b1c2d\"\n", 3},
        {"state", "token 0x0010000000000000\n" + unparsable, "", 2},
        {"system information", "token 0x0030000000000000\n" + unparsable, "", 2},
        {"call outside any section", draw, "", 2},
        {"unknown kind", "", "token 0x0004000000000000\n", 2},
    };
    for (const Case& c : cases)
    {
        DXFrameFile damaged(nullptr);
        EXPECT_EQ(
            damaged.Open(Write("api D3D12\n" + c.before + "payload\n" + draw + c.inFrame + draw + "end\n",
                               "damaged.capture"),
                         true, false),
            kFrameMissingMessage)
            << c.what;
        EXPECT_EQ(damaged.GetAPICalls(kFrameList).size(), c.frameCalls) << c.what;
    }
}

// A half-copied capture (cut inside a record or just before its end record) and one extended with zeros open
// with what they hold, and say they are incomplete.
TEST_F(WrittenFrame, CutAndZeroFilledCapturesAreIncomplete)
{
    const std::string description = "api D3D12\npayload\n"
                                    "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }\n"
                                    "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }\n";
    ASSERT_EQ(Open(description + "end\n"), kFrameOk);
    const std::string path = dir.File("frame.capture");
    // Where the end record starts.
    const uint64_t size = std::filesystem::file_size(Write(description, "calls.capture"));
    for (const auto& [what, newSize, calls] : {std::tuple{"cut before its end", size, 2u},
                                               {"cut", size - 1, 1u},
                                               {"zeros", size + (1u << 20), 2u}})
    {
        std::filesystem::resize_file(path, size);
        std::filesystem::resize_file(path, newSize);
        DXFrameFile edited(nullptr);
        EXPECT_EQ(edited.Open(path, true, false), kFrameIncomplete) << what;
        EXPECT_EQ(edited.GetAPICalls(kFrameList).size(), calls) << what;
        EXPECT_EQ(edited.GetAPIRegions(kRegionErg).size(), calls) << what;
        EXPECT_EQ(edited.Loader().GetDamage().missing_ends, 1u) << what;
    }
}

// Where the record behind the last call token of a well-formed capture starts: cut there, the capture holds
// that token without its message.
uint64_t AfterLastCallToken(const std::vector<uint8_t>& bytes)
{
    const auto u32 = [&](uint64_t at) { return utility::LoadLittleEndian<uint32_t>(bytes.data() + at); };
    uint64_t after = 0;
    for (uint64_t at = utility::capture_header::kSize; at + 4 <= bytes.size();)
    {
        serializer::proto::common::FunctionToken record;
        const uint32_t length = u32(at);
        record.ParseFromArray(bytes.data() + at + 4, static_cast<int>(length));
        at += 4 + length;
        const uint64_t token = record.token();
        const auto kind = static_cast<CaptureRecordKind>(token);
        if (kind == CaptureRecordKind::EndOfCapture)
            break;
        if (kind == CaptureRecordKind::InitialResourceData)
        {
            at += u32(at) == utility::kLongRawChunkMarker
                      ? 12 + utility::LoadLittleEndian<uint64_t>(bytes.data() + at + 4)
                      : 4 + u32(at);
            continue;
        }
        if (!IsRecordKind(token))
            after = at;
        if (!IsRecordKind(token) || kind == CaptureRecordKind::PayloadSection ||
            kind == CaptureRecordKind::InitialResourceState || kind == CaptureRecordKind::SystemInformation)
            at += 4 + u32(at);
    }
    return after;
}

// The real program's capture cut behind its last call's token, as a crash can leave it, and then filled with
// zeros (a tail allocated but never written): the zeros end it where the cut does and add no call.
TEST(TriangleFrame, ZerosBehindACallTokenAddNoCall)
{
    capture_test::ScratchDir dir;
    const std::vector<uint8_t> bytes = capture_test::ReadAll(VASTEL_TRIANGLE_CAPTURE);
    const uint64_t cut = AfterLastCallToken(bytes);
    ASSERT_GT(cut, utility::capture_header::kSize);
    DXFrameFile whole(nullptr);
    ASSERT_EQ(whole.Open(VASTEL_TRIANGLE_CAPTURE, false, false), kFrameOk);
    for (const uint64_t zeros : {0u, 4096u})
    {
        const std::string path = dir.File("cut.capture");
        capture_test::WriteAll(path, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
        std::filesystem::resize_file(path, cut + zeros);
        DXFrameFile frame(nullptr);
        EXPECT_EQ(frame.Open(path, true, false), kFrameIncomplete) << zeros;
        EXPECT_EQ(frame.Loader().GetDamage(), LoadDamage{.missing_ends = 1}) << zeros;
        EXPECT_EQ(frame.GetAPICalls(kFrameList).size(), whole.GetAPICalls(kFrameList).size() - 1) << zeros;
    }
}

// A header naming an embedded block the file does not hold: every call is read, GetEmbeddedData holds
// nothing, and Open says the capture is incomplete.
TEST_F(WrittenFrame, EmbeddedBlockPastTheEndIsIncomplete)
{
    const std::string path =
        Write("api D3D12\npayload\ncall ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }\nend\n");
    const uint64_t size = std::filesystem::file_size(path);
    capture_test::PatchU64(path, utility::capture_header::kEmbeddedOffsetOffset, size + 100);
    capture_test::PatchU64(path, utility::capture_header::kEmbeddedSizeOffset, 10);
    ASSERT_EQ(frame.Open(path, true, false), kFrameIncomplete);
    EXPECT_TRUE(frame.GetEmbeddedData().empty());
    EXPECT_EQ(frame.GetAPICalls(kFrameList).size(), 1u);
    EXPECT_EQ(frame.Loader().GetDamage(), LoadDamage{.missing_embedded_blocks = 1});
}

// Regions asked for before a capture is open are refused as such and leave the one build to the capture
// opened later; a frame file whose capture did not open has none to build either.
TEST_F(WrittenFrame, RegionsBeforeAnyCaptureAreNotBuilt)
{
    EXPECT_EQ(frame.BuildAPIRegions(), kFrameNotOpen);
    ASSERT_EQ(
        Open("api D3D12\npayload\ncall ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }\nend\n"),
        kFrameOk);
    EXPECT_EQ(Regions(kRegionErg).size(), 1u);
    EXPECT_EQ(frame.BuildAPIRegions(), kFrameAlreadyOpened);
    DXFrameFile missing(nullptr);
    EXPECT_EQ(missing.Open(dir.File("missing.capture"), false, false), kFrameCannotOpen);
    EXPECT_EQ(missing.BuildAPIRegions(), kFrameNotOpen);
}

TEST_F(WrittenFrame, RegionWalkEdges)
{
    ASSERT_EQ(Open(R"(api D3D12
payload
call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x10 }
call ID3D12GraphicsCommandList::SetPipelineState { _self: 0x10 }
call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 _vertexcountperinstance: 3 _instancecount: 2 _startvertexlocation: 4 _startinstancelocation: 5 }
call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 _vertexcountperinstance: 6 }
call plbMarker { }
call ID3D12GraphicsCommandList::ResourceBarrier { _self: 0x10 _numbarriers: 1 _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_ALIASING } _aliasing { _presourcebefore: 0x30 } } }
call ID3D12GraphicsCommandList::ResourceBarrier { _self: 0x10 _numbarriers: 2 _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_UAV } _uav { _presource: 0x31 } } _pbarriers { _type { cast: 0 } _transition { _presource: 0x32 } } }
call ID3D12GraphicsCommandList::CopyTextureRegion { _self: 0x10 _pdst { _presource: 0x40 _type { safe: D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT } _subresourceindex: 3 } _psrc { _presource: 0x41 _subresourceindex: 2 } }
call ID3D12GraphicsCommandList::Close { _self: 0x10 }
call ID3D12GraphicsCommandList::Reset { _self: 0x20 }
call ID3D12GraphicsCommandList::ClearUnorderedAccessViewFloat { _self: 0x20 _viewcpuhandle { _resource: 0x50 _offset: 64 } _presource: 0x51 }
end
)"),
              kFrameOk);
    const auto& splits = Regions(kRegionRenderTargetSpan);
    ASSERT_EQ(splits.size(), 3u);
    EXPECT_EQ(splits[0]->FirstCall(), 0u);
    EXPECT_EQ(splits[0]->LastCall(), ~uint64_t{0}); // a split call at index 0
    const auto& ergs = Regions(kRegionErg);
    ASSERT_EQ(ergs.size(), 6u);
    EXPECT_EQ(ergs[0]->FirstCall(), 0u);
    EXPECT_EQ(ergs[0]->LastCall(), 2u);
    const uint32_t draw[] = {3, 2, 4, 5};
    EXPECT_TRUE(std::equal(draw, draw + 4, ergs[0]->Parameters()->Values));
    EXPECT_EQ(ergs[1]->FirstCall(), 3u); // a draw after a draw is an erg of one call
    EXPECT_EQ(ergs[1]->LastCall(), 3u);
    EXPECT_EQ(ergs[2]->Parameters()->Kind, 3u); // aliasing only: no resource
    EXPECT_TRUE(ergs[2]->Parameters()->Resources.empty());
    EXPECT_EQ(ergs[3]->Parameters()->Resources, (std::vector<uint64_t>{0x31, 0x32}));
    const APIRegionParameters& copy = *ergs[4]->Parameters();
    EXPECT_EQ(copy.Kind, 5u);
    EXPECT_EQ(copy.Ids[0], 0x41u);
    EXPECT_EQ(copy.Ids[1], 0x40u);
    EXPECT_EQ(copy.Values[4], 2u);
    EXPECT_EQ(copy.Values[5], 0u); // a footprint location has no subresource
    const APIRegionParameters& clear = *ergs[5]->Parameters();
    EXPECT_EQ(clear.Kind, 4u);
    EXPECT_EQ(clear.Ids[0], 0x50u);
    EXPECT_EQ(clear.Ids[1], 64u);
    EXPECT_EQ(clear.Ids[2], 0x51u);
    EXPECT_EQ(ergs[5]->ObjectId(), 0x20u);
    // The frame's calls, with their enclosing ergs found by search.
    EXPECT_EQ(frame.GetAPICalls(kFrameList).size(), 11u);
    EXPECT_EQ(Regions(kRegionCommandListRun).size(), 2u);
    EXPECT_EQ(Regions(kRegionSubmission).size(), 1u);
}

TEST_F(WrittenFrame, PipelineSpansAndRenderPasses)
{
    ASSERT_EQ(Open(R"(api D3D12
payload
call ID3D12GraphicsCommandList::SetPipelineState { _self: 0x10 }
call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }
call ID3D12GraphicsCommandList::IASetPrimitiveTopology { _self: 0x10 }
call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x10 }
call ID3D12GraphicsCommandList::SetPipelineState { _self: 0x10 }
call ID3D12GraphicsCommandList4::BeginRenderPass { _self: 0x10 }
call ID3D12GraphicsCommandList::Close { _self: 0x10 }
end
)"),
              kFrameOk);
    // SetPipelineState before any erg closes nothing; the second one closes the span up to the last erg.
    const auto& pipelines = Regions(kRegionPipelineSpan);
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0]->FirstCall(), 0u);
    EXPECT_EQ(pipelines[0]->LastCall(), 3u);
    EXPECT_EQ(pipelines[1]->FirstCall(), 4u);
    EXPECT_EQ(pipelines[1]->LastCall(), 5u);
    // Close changes neither the name nor the owner: its span is named after the call before it.
    EXPECT_STREQ(pipelines[1]->Name(), "BeginRenderPass");
    EXPECT_TRUE(pipelines[1]->FindObject(0x10).IsEmpty());
    // BeginRenderPass is both a split call and an erg of category 0.
    const auto& ergs = Regions(kRegionErg);
    ASSERT_EQ(ergs.size(), 3u);
    EXPECT_EQ(ergs[2]->Kind(), 0);
    EXPECT_EQ(ergs[2]->FirstCall(), 4u);
    EXPECT_EQ(ergs[2]->LastCall(), 5u);
    const auto& splits = Regions(kRegionRenderTargetSpan);
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(splits[0]->LastCall(), 4u);
    EXPECT_EQ(splits[1]->FirstCall(), 5u);
    EXPECT_EQ(splits[1]->LastCall(), 5u);
}

TEST_F(WrittenFrame, IndirectCallsWithAndWithoutRegions)
{
    const std::string frameText = R"(api D3D12
payload
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x10 _pargumentbuffer: 0x60 _pcountbuffer: 0x60 }
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x10 _pargumentbuffer: 0 }
call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x10 _pcommandlist: 0x11 }
end
)";
    ASSERT_EQ(Open(frameText, false), kFrameOk);
    const auto plain = frame.GetAPICalls(kFrameList);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_STREQ(plain[0]->Name(), "ExecuteIndirect");
    EXPECT_EQ(plain[0]->Category(), 5);
    EXPECT_EQ(frame.GetAPIRegions(kRegionErg).size(), 0u); // regions not built: the logged empty answer
    ASSERT_EQ(frame.BuildAPIRegions(), kFrameOk);
    const auto& calls = frame.GetAPICalls(kFrameList);
    ASSERT_EQ(calls.size(), 3u); // rebuilt, not appended
    // The list is not in the object map: no API group, so "none" (15) and a draw suffix.
    EXPECT_STREQ(calls[0]->Name(), "ExecuteIndirect (Draw)");
    EXPECT_EQ(calls[0]->Category(), 15);
    EXPECT_STREQ(calls[2]->Name(), "ExecuteBundle (Draw)");
    EXPECT_EQ(calls[2]->Category(), 5);
    const auto& ergs = frame.GetAPIRegions(kRegionErg);
    EXPECT_EQ(ergs[0]->Parameters()->Resources, (std::vector<uint64_t>{0x60}));
    EXPECT_EQ(ergs[1]->Parameters()->Resources, (std::vector<uint64_t>{0}));
    EXPECT_EQ(ergs[0]->Parameters()->Kind, 2u);
}

TEST_F(WrittenFrame, FailedCallsReportFailure)
{
    // E_OUTOFMEMORY from D3D12 (a text family) and DXGI_ERROR_DEVICE_REMOVED from DXGI (a number family).
    ASSERT_EQ(Open(R"(api D3D12
payload
call ID3D12Device::CreateCommittedResource { _self: 0x1 _return_value { cast: -2147024882 } }
call ID3D12Device::CreateCommittedResource { _self: 0x1 _return_value { safe: _S_OK } }
call IDXGISwapChain::Present { _self: 0x2 _return_value { cast: -2005270523 } }
call IDXGISwapChain::Present { _self: 0x2 _return_value { cast: 1 } }
end
)",
                   false),
              kFrameOk);
    const auto& calls = frame.GetAPICalls(kFrameList);
    ASSERT_EQ(calls.size(), 4u);
    const int expected[] = {2, 0, 2, 0};
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i]->Status(), expected[i]) << i;
    const CallParam& result = calls[0]->Arguments()->back();
    EXPECT_EQ(result.name, "return_value");
    EXPECT_EQ(result.kind, CallParamKind::Text);
    EXPECT_EQ(result.text, "E_OUTOFMEMORY");
}

// The argument trees of a list of calls, one block per call, headed by its name when asked.
std::string Trees(const std::vector<std::shared_ptr<IAPICall>>& calls, bool names = true)
{
    std::string text;
    for (const auto& call : calls)
    {
        text += (names ? std::string(call->Name()) : std::string("call")) + "\n";
        for (const CallParam& node : *call->Arguments())
            treetext::Append(node, 1, text);
    }
    return text;
}

TEST_F(WrittenFrame, EachFrameFileDescribesWithItsOwnContext)
{
    ASSERT_EQ(Open(R"(api D3D12
initial-state { resource: 0x2003 original_address: 0x7000 }
initial-state { resource: 0x2004 original_address: 0x7000 }
initial-state { resource: 0x2005 original_address: 0 }
payload
end
)"),
              kFrameOk);
    const auto& addresses = frame.Context().ResourceId2Address;
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses.at(0x7000), 0x2004u);           // the later state wins
    EXPECT_FALSE(frame.Context().ResolveCpuDescriptor); // bound only while regions are built
    DXFrameFile other(nullptr);
    ASSERT_EQ(other.Open(VASTEL_SAMPLE_CAPTURE, false, false), kFrameOk);
    EXPECT_EQ(other.Context().ResourceId2Address.count(0x7000), 0u);
    EXPECT_EQ(frame.Context().ResourceId2Address.count(0x7000), 1u); // opening another changes nothing here
    EXPECT_EQ(other.GetObjectName(0x2003), "Triangle vertices");
    EXPECT_EQ(frame.GetObjectName(0x2003), "");
    // Outside a frame file's work the thread's own context is current, and no frame file filled it.
    EXPECT_TRUE(TheDescribeContext().Names.empty());
    EXPECT_TRUE(TheDescribeContext().ResourceId2Address.empty());
}

TEST(DescribeContextScope, NestsAndBelongsToItsThread)
{
    DescribeContext outer, inner;
    DescribeContext* own = &TheDescribeContext();
    {
        const DescribeContextScope first(outer);
        EXPECT_EQ(&TheDescribeContext(), &outer);
        {
            const DescribeContextScope second(inner);
            EXPECT_EQ(&TheDescribeContext(), &inner);
            DescribeContext* seenElsewhere = nullptr;
            std::thread([&] { seenElsewhere = &TheDescribeContext(); }).join();
            EXPECT_NE(seenElsewhere, &inner);
            EXPECT_NE(seenElsewhere, &outer);
        }
        EXPECT_EQ(&TheDescribeContext(), &outer);
    }
    EXPECT_EQ(&TheDescribeContext(), own);
}

// Two captures of one program share handle values: the second capture's names must not reach the first.
TEST_F(WrittenFrame, AnotherCaptureLeavesTheNamesOfTheFirst)
{
    DXFrameFile alone(nullptr);
    ASSERT_EQ(alone.Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameOk);
    const std::string expected = Trees(alone.GetAPICalls(kFrameList));
    ASSERT_NE(expected.find("\"Triangle vertices\""), std::string::npos);

    DXFrameFile sample(nullptr);
    ASSERT_EQ(sample.Open(VASTEL_SAMPLE_CAPTURE, false, false), kFrameOk);
    ASSERT_EQ(Open(R"(api D3D12
pre-frame-1
call ID3D12Object::SetName { _self: 0x2003 _name: L"Other vertices\0" }
payload
call ID3D12Object::SetName { _self: 0x2004 _name: L"Other indices\0" }
end
)"),
              kFrameOk);
    ASSERT_EQ(sample.BuildAPIRegions(), kFrameOk);
    EXPECT_EQ(Trees(sample.GetAPICalls(kFrameList)), expected);
    EXPECT_EQ(sample.GetObjectName(0x2003), "Triangle vertices");
    EXPECT_EQ(sample.GetObjectName(0x2004), "Triangle indices");
    EXPECT_EQ(frame.GetObjectName(0x2003), "Other vertices");
    EXPECT_EQ(frame.GetObjectName(0x2004), "Other indices");
}

// Two frame files opened and described on two threads at once each keep their own names.
TEST_F(WrittenFrame, FrameFilesOnTwoThreadsKeepTheirOwnNames)
{
    DXFrameFile alone(nullptr);
    ASSERT_EQ(alone.Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameOk);
    const std::string expected = Trees(alone.GetAPICalls(kFrameList));
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string path = dir.File("names.capture");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(R"(api D3D12
pre-frame-1
call ID3D12Object::SetName { _self: 0x2003 _name: L"Other vertices\0" }
payload
call ID3D12GraphicsCommandList::CopyResource { _self: 0x1302 _pdstresource: 0x2003 _psrcresource: 0x2004 }
end
)",
                                                   path, options),
              "");
    for (int round = 0; round < 4; ++round)
    {
        DXFrameFile sample(nullptr), other(nullptr);
        std::string sampleTrees, otherTrees;
        std::thread first(
            [&]
            {
                if (sample.Open(VASTEL_SAMPLE_CAPTURE, true, false) == kFrameOk)
                    sampleTrees = Trees(sample.GetAPICalls(kFrameList));
            });
        std::thread second(
            [&]
            {
                if (other.Open(path, true, false) == kFrameOk)
                    otherTrees = Trees(other.GetAPICalls(kFrameList));
            });
        first.join();
        second.join();
        EXPECT_EQ(sampleTrees, expected);
        EXPECT_NE(otherTrees.find("\"Other vertices\""), std::string::npos) << otherTrees;
        EXPECT_EQ(sample.GetObjectName(0x2003), "Triangle vertices");
        EXPECT_EQ(other.GetObjectName(0x2003), "Other vertices");
    }
}

// Frame calls described on several threads, each from the context as it stands at its first call, give
// the trees of one thread: names set and changed during the frame reach exactly the calls after them,
// descriptors resolve as before, and the frame file keeps the names of the whole frame.
TEST_F(WrittenFrame, CallsDescribedOnSeveralThreadsGiveTheTreesOfOne)
{
    ASSERT_EQ(Open(R"(api D3D12
pre-frame-1
call ID3D12Object::SetName { _self: 0x2003 _name: L"First\0" }
payload
call ID3D12GraphicsCommandList::CopyResource { _self: 0x1302 _pdstresource: 0x2003 _psrcresource: 0x2004 }
call ID3D12Object::SetName { _self: 0x2004 _name: L"Source\0" }
call ID3D12GraphicsCommandList::CopyResource { _self: 0x1302 _pdstresource: 0x2003 _psrcresource: 0x2004 }
call ID3D12Object::SetName { _self: 0x2003 _name: L"Renamed\0" }
call ID3D12GraphicsCommandList::CopyResource { _self: 0x1302 _pdstresource: 0x2003 _psrcresource: 0x2004 }
call ID3D12GraphicsCommandList::CopyResource { _self: 0x1302 _pdstresource: 0x2004 _psrcresource: 0x2003 }
call ID3D12Object::SetName { _self: 0x2004 _name: L"Last\0" }
call ID3D12GraphicsCommandList::Close { _self: 0x1302 }
end
)"),
              kFrameOk);
    const std::string written = Trees(frame.GetAPICalls(kFrameList));
    ASSERT_NE(written.find("\"Renamed\""), std::string::npos) << written;
    struct Case
    {
        std::string path;
        std::string trees;
    };
    DXFrameFile sample(nullptr);
    ASSERT_EQ(sample.Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameOk);
    const Case cases[] = {{dir.File("frame.capture"), written},
                          {VASTEL_SAMPLE_CAPTURE, Trees(sample.GetAPICalls(kFrameList))}};
    for (const Case& c : cases)
        for (const unsigned workers : {2u, 3u, 5u, 64u})
        {
            DXFrameFile spread(nullptr);
            spread.SetDescribeWorkers(workers, 1);
            ASSERT_EQ(spread.Open(c.path, true, false), kFrameOk);
            EXPECT_EQ(Trees(spread.GetAPICalls(kFrameList)), c.trees) << c.path << " on " << workers;
            for (const uint64_t handle : {0x2003u, 0x2004u, 0x2005u})
                EXPECT_EQ(spread.GetObjectName(handle),
                          (c.path == VASTEL_SAMPLE_CAPTURE ? sample : frame).GetObjectName(handle))
                    << std::hex << handle;
        }
    EXPECT_EQ(frame.GetObjectName(0x2003), "Renamed");
    EXPECT_EQ(frame.GetObjectName(0x2004), "Last");
}

// The command signatures created before the frame (in the first list) and during it describe the indirect
// executions that use them; one created in the second list is not collected. The second frame file of the
// same capture is gone before the first describes its calls: nothing of it may be read.
TEST_F(WrittenFrame, CommandSignatureOfAnIndirectExecution)
{
    ASSERT_EQ(Open(R"(api D3D12
initial-state { resource: 0x60 original_address: 0x10000 }
pre-frame-1
call ID3D12Object::SetName { _self: 0x60 _name: L"Arguments\0" }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x90 _prootsignature: 0
  _pdesc { _bytestride: 20 _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED } } } }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x91
  _pdesc { _bytestride: 12 _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH } } } }
pre-frame-2
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x92
  _pdesc { _bytestride: 16 _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW } } } }
payload
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x10 _pcommandsignature: 0x90 _maxcommandcount: 2 _pargumentbuffer: 0x60 _argumentbufferoffset: 8 }
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x10 _pcommandsignature: 0x93 _maxcommandcount: 1 _pargumentbuffer: 0x61 }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x93
  _pdesc { _bytestride: 8 _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW } _slot: 1 } } }
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x10 _pcommandsignature: 0x91 _maxcommandcount: 1 _pargumentbuffer: 0x61 _pcountbuffer: 0x62 }
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x10 _pcommandsignature: 0x92 _maxcommandcount: 1 _pargumentbuffer: 0x61 }
end
)",
                   false),
              kFrameOk);
    {
        DXFrameFile second(nullptr);
        ASSERT_EQ(second.Open(dir.File("frame.capture"), true, false), kFrameOk);
    }
    const std::string listed = Trees(frame.GetAPICalls(kFrameList), false);
    ASSERT_EQ(frame.BuildAPIRegions(), kFrameOk);
    // The call objects are made again with the regions; only the indirect calls' names change.
    EXPECT_EQ(Trees(frame.GetAPICalls(kFrameList), false), listed);
    testsupport::ExpectGolden(Trees(frame.GetAPICalls(kFrameList)),
                              std::string(VASTEL_EXPECTED_DIR) + "/command-signature.txt");
}

// What a host keeps after closing a frame file: call objects answer as before; regions answer empty.
TEST(ClosedFrameFile, KeptRegionsAndCallsStaySafe)
{
    std::vector<std::shared_ptr<IAPIRegion>> ergs, spans;
    std::vector<std::shared_ptr<IAPICall>> calls, listA;
    std::vector<ErgTexture> kept;
    std::string trees;
    {
        DXFrameFile frame(nullptr);
        ASSERT_EQ(frame.Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameOk);
        ergs = frame.GetAPIRegions(kRegionErg);
        spans = frame.GetAPIRegions(kRegionCommandListRun);
        calls = frame.GetAPICalls(kFrameList);
        listA = frame.GetAPICalls(kPreFrameListA);
        trees = Trees(calls) + Trees(listA);
        TexturesAtErg(ergs.at(0), kept);
        ASSERT_EQ(kept.size(), 2u);
    }
    EXPECT_EQ(Trees(calls) + Trees(listA), trees);
    EXPECT_STREQ(calls.at(16)->Name(), "DrawIndexedInstanced");
    EXPECT_EQ(*calls.at(16)->ObjectParameterValue(0), 0x1302u);
    // Records taken before the close share their resources.
    ASSERT_NE(kept[0].resource, nullptr);
    EXPECT_EQ(kept[0].resource->ID(), 0x2001u);

    const IAPIRegion& draw = *ergs.at(3);
    EXPECT_EQ(draw.LastCall(), 16u);
    EXPECT_STREQ(draw.Name(), "DrawIndexedInstanced");
    EXPECT_EQ(draw.Parameters()->Values[0], 3u);
    EXPECT_TRUE(draw.FindObject(0x1302).IsEmpty());
    EXPECT_TRUE(spans.at(0)->FindObject(0x1302).IsEmpty());
    std::vector<ErgTexture> textures;
    std::vector<ErgShader> shaders;
    std::vector<ErgConstantBuffer> buffers;
    for (const auto& erg : ergs)
    {
        ErgGeometry geometry;
        TexturesAtErg(erg, textures);
        ShadersAtErg(erg, shaders);
        ConstantBuffersAtErg(erg, buffers);
        EXPECT_EQ(GeometryAtErg(erg, &geometry), kErgGeometryOk);
        EXPECT_TRUE(geometry.vertexBuffers.empty());
        EXPECT_EQ(geometry.inputLayout, nullptr);
    }
    EXPECT_TRUE(textures.empty() && shaders.empty() && buffers.empty());
    EXPECT_EQ(ErgLookup::ForQuery(ergs.at(3), "test").Resource(0x2003), nullptr);
}

// A playback the host keeps after closing its frame file still sends the capture's path and counts call
// indices from the frame's first call, both ways.
TEST(ClosedFrameFile, KeptPlaybackStillConnectsAndShiftsCallIndices)
{
    DXFactory factory;
    std::unique_ptr<IDXFrameFile> frame = factory.CreateFrameFile(nullptr);
    ASSERT_EQ(frame->Open(VASTEL_SAMPLE_CAPTURE, true, false), kFrameOk);
    const uint64_t preFrameCalls =
        frame->GetAPICalls(kPreFrameListA).size() + frame->GetAPICalls(kPreFrameListB).size();
    ASSERT_GT(preFrameCalls, 0u);
    std::unique_ptr<IDXPlayback> playback = factory.CreatePlayback(frame.get(), PlaybackSettings{});
    ASSERT_NE(playback, nullptr);
    frame.reset();

    // The player's replies, written with the player's own writers.
    auto bytes = std::make_shared<MemoryChannel::Bytes>();
    {
        auto reply = std::make_shared<MemoryChannel::Bytes>();
        channel::ChannelHelper player(std::make_unique<MemoryChannel>(reply));
        player.PutTag2Record({preFrameCalls + 4, 0, 0, ""});
        player.EndResults();
        player.WriteRecord(Command7Reply{});
        player.Flush();
        bytes->input = reply->output;
    }
    std::unique_ptr<INetworkChannel> connection = std::make_unique<MemoryChannel>(bytes);
    ASSERT_EQ(playback->Connect(connection), kPlaybackOk);
    ReplayRequest request;
    request.blobs = {{0, 0, {}}};
    ReplayResults results;
    ASSERT_EQ(playback->ReplayRegion(request, results), kPlaybackOk);
    EXPECT_EQ(playback->KeepAlive(), kPlaybackOk);
    ASSERT_EQ(results.tag2Records.size(), 1u);
    EXPECT_EQ(results.tag2Records[0].callIndex, 4u);

    channel::ChannelHelper sent(std::make_unique<MemoryChannel>(bytes->output.data(), bytes->output.size()));
    uint32_t command = ~0u;
    sent.ReadValue(command);
    EXPECT_EQ(command, channel::kCommandSettings);
    PlayerSettingsMessage settings;
    sent.ReadRecord(settings);
    EXPECT_EQ(settings.capturePath, VASTEL_SAMPLE_CAPTURE);
    sent.ReadValue(command);
    EXPECT_EQ(command, channel::kCommandReplay);
    ReplayRequest atPlayer;
    sent.ReadRecord(atPlayer);
    ASSERT_EQ(atPlayer.blobs.size(), 1u);
    EXPECT_EQ(atPlayer.blobs[0].callIndex, preFrameCalls);
}

// Captures kept from fuzzing the open path open, and every erg answers, without fault.
TEST(OpenRegressions, KeptCapturesOpen)
{
    for (const auto& file : std::filesystem::directory_iterator(VASTEL_OPEN_REGRESSIONS))
    {
        DXFrameFile frame(nullptr);
        const int status = frame.Open(file.path().string(), true, false);
        EXPECT_TRUE(status == kFrameOk || status == kFrameIncomplete) << file.path() << " " << status;
        for (const auto& erg : frame.GetAPIRegions(kRegionErg))
        {
            std::vector<ErgTexture> textures;
            std::vector<ErgShader> shaders;
            std::vector<ErgConstantBuffer> buffers;
            ErgGeometry geometry;
            TexturesAtErg(erg, textures);
            ShadersAtErg(erg, shaders);
            GeometryAtErg(erg, &geometry);
            ConstantBuffersAtErg(erg, buffers);
        }
    }
}

// A shader's entry carries the first language whose files hold text (source, then DXBC, then DXIL), so a
// shader without debug information shows its disassembly; when none does, its bytecode's language (DXBC or
// DXIL, then source), so a shader the shader tools could not list is still named by what it is.
TEST(MakeShaderEntry, PrefersTheFirstLanguageWithText)
{
    using L = ShaderCodeLanguage;
    struct Case
    {
        std::vector<std::pair<L, std::string>> files;
        L expected;
        std::string text;
    };
    const Case cases[] = {
        {{{L::Source, ""}, {L::Dxbc, "ps_5_0"}}, L::Dxbc, "ps_5_0"},
        {{{L::Source, "float4 main()"}, {L::Dxbc, "ps_5_0"}}, L::Source, "float4 main()"},
        {{{L::Source, ""}, {L::Dxil, "dxil"}}, L::Dxil, "dxil"},
        {{{L::Source, ""}, {L::Dxbc, ""}}, L::Dxbc, ""},
        {{{L::Source, ""}, {L::Dxil, ""}}, L::Dxil, ""},
        {{{L::Source, ""}}, L::Source, ""},
        {{{L::Dxbc, ""}}, L::Dxbc, ""},
    };
    for (const Case& c : cases)
    {
        D3DShader shader(ShaderType::Pixel);
        for (const auto& [language, text] : c.files)
            shader.Code()[language].push_back({text, "", 0});
        const ErgShader entry = _MakeShaderEntry(2, 7, &shader);
        EXPECT_EQ(entry.language, static_cast<uint32_t>(c.expected)) << c.text;
        ASSERT_EQ(entry.code.size(), 1u);
        EXPECT_EQ(entry.code[0].Text, c.text);
        EXPECT_EQ(entry.ergIndex, 2u);
        EXPECT_EQ(entry.callIndex, 7u);
    }
}

} // namespace
