// Frame files of different captures made, opened, described, queried and dropped on eight threads at once
// through the library's exports, as a host does: each answers as the same capture opened alone.
#include <gtest/gtest.h>

#include <barrier>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FirstDifference.h"
#include "HostLibrary.h"
#include "RecordingHost.h"

namespace
{

using framefile_test::Entry;
using framefile_test::Library;

constexpr int kThreads = 8;
constexpr int kRounds = 2;
// Frame files each thread makes and drops before it opens anything: making one loads the shader tools.
constexpr int kEmptyFrameFiles = 16;

// Eight captures of their own: the sample, the real program's, five copies of the sample that name the same
// handles each its own way, and a frame long enough to be described on several threads.
std::vector<std::string> Captures()
{
    std::vector<std::string> paths{VASTEL_SAMPLE_CAPTURE, VASTEL_TRIANGLE_CAPTURE};
    for (int n = 1; n <= 5; ++n)
        paths.push_back(std::string(VASTEL_THREADS_CAPTURES) + "/renamed-" + std::to_string(n) + ".capture");
    paths.push_back(std::string(VASTEL_THREADS_CAPTURES) + "/long.capture");
    return paths;
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

void AppendTree(const CallParam& node, int depth, std::ostream& out)
{
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << node.name << " : " << node.type << " = "
        << static_cast<int>(node.kind) << " " << Hex(node.value.u) << " \"" << node.text << "\"\n";
    for (const CallParam& child : node.children)
        AppendTree(child, depth + 1, out);
}

void AppendCalls(vastel::IDXFrameFile& frame, std::ostream& out)
{
    for (const int list : {vastel::kPreFrameListA, vastel::kPreFrameListB, vastel::kFrameList})
    {
        out << "list " << list << "\n";
        for (const auto& call : frame.GetAPICalls(list))
        {
            out << call->Name() << " category " << call->Category() << " interface " << call->InterfaceIndex()
                << " status " << call->Status() << "\n";
            for (int i = 0; i < call->ObjectParameterCount(); ++i)
            {
                const uint64_t* value = call->ObjectParameterValue(static_cast<uint64_t>(i));
                const uint64_t handle = value ? *value : 0;
                out << " object " << call->ObjectParameterName(static_cast<uint64_t>(i)) << " " << Hex(handle)
                    << " named \"" << frame.GetObjectName(handle) << "\"\n";
            }
            for (const CallParam& node : *call->Arguments())
                AppendTree(node, 1, out);
        }
    }
}

void AppendFormat(const Entry& lib, uint32_t dxgiFormat, std::ostream& out)
{
    const Qor::PixelFormat* format = lib.formatByDxgi(dxgiFormat);
    out << " format " << format->Name();
    for (const uint64_t* channel = format->Channels(); *channel != 0; ++channel)
        out << " " << *channel << ":" << format->MinValues()[*channel] << ".."
            << format->MaxValues()[*channel];
}

void AppendResource(const Entry& lib, const std::shared_ptr<vastel::D3DResource>& resource, std::ostream& out)
{
    if (!resource)
    {
        out << " no resource";
        return;
    }
    out << " resource " << Hex(resource->ID()) << " bytes " << resource->Data().Size();
    AppendFormat(lib, resource->Desc().Format, out);
}

void AppendErgs(const Entry& lib, vastel::IDXFrameFile& frame, std::ostream& out)
{
    for (const auto& erg : frame.GetAPIRegions(vastel::kRegionErg))
    {
        out << "erg " << erg->Index() << "\n";
        std::vector<vastel::ErgTexture> textures;
        lib.textures(erg, textures);
        for (const vastel::ErgTexture& texture : textures)
        {
            out << " texture kind " << texture.resourceKind << " view " << texture.viewKind << " usage "
                << texture.usage;
            AppendResource(lib, texture.resource, out);
            out << "\n";
        }
        std::vector<vastel::ErgShader> shaders;
        lib.shaders(erg, shaders);
        for (const vastel::ErgShader& shader : shaders)
        {
            out << " shader " << shader.ergIndex << " " << shader.callIndex << " type " << shader.type
                << " language " << shader.language << "\n";
            for (const Shader::SourceFile& file : shader.code)
                out << "  " << file.FileName << " " << int(file.Flag) << "\n" << file.Text << "\n";
        }
        vastel::ErgGeometry geometry;
        out << " geometry " << lib.geometry(erg, &geometry) << " index " << Hex(geometry.indexBufferId) << " "
            << geometry.indexData.Size() << " format " << geometry.indexFormat << " topology "
            << geometry.topology << "\n";
        for (const vastel::ErgVertexBuffer& buffer : geometry.vertexBuffers)
            out << "  vertices " << Hex(buffer.resourceId) << " " << buffer.data.Size() << " stride "
                << buffer.stride << "\n";
        if (geometry.inputLayout)
            for (uint32_t i = 0; i < geometry.inputLayout->NumElements; ++i)
            {
                const D3D12_INPUT_ELEMENT_DESC& element = geometry.inputLayout->pInputElementDescs[i];
                out << "  element " << element.SemanticName << element.SemanticIndex;
                AppendFormat(lib, element.Format, out);
                out << "\n";
            }
        std::vector<vastel::ErgConstantBuffer> buffers;
        lib.constantBuffers(erg, buffers);
        for (const vastel::ErgConstantBuffer& buffer : buffers)
        {
            out << " constants " << buffer.size << " at " << buffer.offset;
            AppendResource(lib, buffer.resource, out);
            out << "\n";
        }
    }
}

// What a host's views read of one capture, from a frame file made, opened with its regions, queried and
// destroyed here.
std::string Answers(vastel::IDXFactory& factory, const std::string& path)
{
    const Entry& lib = Library();
    auto host = std::make_shared<statebuilder_test::RecordingHost>();
    std::unique_ptr<vastel::IDXFrameFile> frame = factory.CreateFrameFile(host);
    if (!frame)
        return "no frame file";
    std::ostringstream out;
    out << "open " << frame->Open(path, true, false) << "\n" << frame->GetSystemInformation() << "\n";
    vastel::FrameFileCounts counts;
    out << "counts " << lib.counts(frame.get(), &counts) << " " << counts.unknownRecords << " "
        << counts.skippedCalls << "\n";
    AppendCalls(*frame, out);
    for (const int type : {vastel::kRegionErg, vastel::kRegionRenderTargetSpan, vastel::kRegionCommandListRun,
                           vastel::kRegionPipelineSpan, vastel::kRegionSubmission})
        for (const auto& region : frame->GetAPIRegions(type))
            out << "region " << type << " " << region->Index() << " " << region->FirstCall() << ".."
                << region->LastCall() << " kind " << region->Kind() << " " << Hex(region->ObjectId()) << " "
                << (region->Name() ? region->Name() : "") << "\n";
    AppendErgs(lib, *frame, out);
    // A playback keeps what it needs of its frame file, which is dropped first.
    std::unique_ptr<vastel::IDXPlayback> playback =
        factory.CreatePlayback(frame.get(), vastel::PlaybackSettings{});
    frame.reset();
    out << "playback " << (playback ? playback->KeepAlive() : -1) << "\n" << host->Listing();
    return out.str();
}

struct FactoryDeleter
{
    void operator()(vastel::IDXFactory* factory) const { delete factory; }
};
using FactoryPtr = std::unique_ptr<vastel::IDXFactory, FactoryDeleter>;

FactoryPtr MakeFactory()
{
    vastel::IDXFactory* factory = nullptr;
    return FactoryPtr(Library().createFactory(&factory) ? factory : nullptr);
}

// The threads come first, so that everything the library sets up on first use (the shader tools, the tracing
// cells, the format tables, the log sites) is set up by eight threads at once.
TEST(FrameFilesOnThreads, EachAnswersAsItsCaptureOpenedAlone)
{
    ASSERT_TRUE(Library().Complete());
    const FactoryPtr shared = MakeFactory();
    ASSERT_NE(shared, nullptr);
    const std::vector<std::string> captures = Captures();
    std::barrier start(kThreads);
    // answers[t][round]: what thread t saw of capture (t + round) modulo the capture count.
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Half the threads make their own factory, half share one.
                const FactoryPtr own = t % 2 ? MakeFactory() : nullptr;
                vastel::IDXFactory& factory = own ? *own : *shared;
                start.arrive_and_wait();
                for (int i = 0; i < kEmptyFrameFiles; ++i)
                    factory.CreateFrameFile(nullptr).reset();
                // In each round every capture is open on one thread.
                for (int round = 0; round < kRounds; ++round)
                    answers[static_cast<size_t>(t)].push_back(
                        Answers(factory, captures[static_cast<size_t>(t + round) % captures.size()]));
            });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> alone;
    for (const std::string& path : captures)
    {
        alone.push_back(Answers(*shared, path));
        ASSERT_EQ(alone.back().rfind("open 0\n", 0), 0u) << path;
    }
    // Different captures: no two give the same answers.
    for (size_t i = 0; i < alone.size(); ++i)
        for (size_t j = i + 1; j < alone.size(); ++j)
            EXPECT_NE(alone[i], alone[j]) << captures[i] << " and " << captures[j];
    for (size_t t = 0; t < answers.size(); ++t)
        for (size_t round = 0; round < answers[t].size(); ++round)
        {
            const size_t c = (t + round) % captures.size();
            EXPECT_EQ(testsupport::FirstDifference(alone[c], answers[t][round]), "")
                << captures[c] << " on thread " << t;
        }
}

} // namespace
