// The bundled sample through the real call tables, and every input the loader fuzzer ever kept.
#include "CallNames.h"
#include "CaptureTestSupport.h"
#include "capture/CallInfo.h"
#include "capture/FrameDataLoader.h"
#include "runtime/platform/Utf.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "schema/d3d12/id3d12object_args.pb.h"
#include "schema/plb/plb_functions_args.pb.h"

namespace
{

// Loads the sample with splitting on, walks all three call lists against the call table, then
// spot-checks the split barrier, the resource bytes and the embedded block. The later checks index
// into the lists directly, so the ASSERT on the list sizes has to come first.
TEST(SampleCapture, LoadsWithEveryCallNamedAndTyped)
{
    vastel::FrameDataLoader loader;
    ASSERT_EQ(loader.Load(VASTEL_SAMPLE_CAPTURE, true), vastel::kLoadOk);
    EXPECT_EQ(loader.GetUnknownCallCount(), 0u);
    EXPECT_EQ(loader.GetUnsectionedCallCount(), 0u);
    EXPECT_EQ(loader.GetPreFrameCalls1().size(), 27u);
    EXPECT_EQ(loader.GetPreFrameCalls2().size(), 4u);
    // The two-barrier call became a begin marker, two single barriers and an end marker.
    ASSERT_EQ(loader.GetFrameCalls().size(), 24u);
    // Numbering carries on from the pre-frame lists: 27 + 4 = 31 calls hold indexes 0 to 30, so
    // the first frame call is 31.
    EXPECT_EQ(loader.GetFrameCalls()[0].index, 31);

    // One counter runs through all three lists in capture order. Records made by splitting take
    // numbers of their own, so the last of the 27 + 4 + 24 = 55 records must have index 54.
    int64_t expected_index = 0;
    for (const auto* list :
         {&loader.GetPreFrameCalls1(), &loader.GetPreFrameCalls2(), &loader.GetFrameCalls()})
    {
        for (const auto& record : *list)
        {
            EXPECT_EQ(record.index, expected_index++);
            const vastel::CallInfo& info = vastel::FindCallInfo(record.token);
            // The lookup returns a reference even for a token it doesn't know, so a miss shows up
            // as null fields. Stopping here keeps the string building below from reading a null
            // name.
            ASSERT_NE(info.display_name, nullptr) << std::hex << record.token;
            ASSERT_NE(record.message, nullptr);
            // Rebuilds the full protobuf type name from the table entry, so a token paired with
            // the wrong message type fails. For example, D3D12, ID3D12Object and SetName give
            // serializer.proto.D3D12.ID3D12Object.SetName.
            std::string type = std::string("serializer.proto.") + info.api + ".";
            // An entry may have no interface; the method name then follows the API name directly.
            if (info.interface_name)
            {
                type += std::string(info.interface_name) + ".";
            }
            EXPECT_EQ(record.message->GetDescriptor()->full_name(), type + info.method);
        }
    }

    const auto& frame = loader.GetFrameCalls();
    // The static_cast below is unchecked, so the token must be proven first. The split group fills
    // frame[2] to frame[5]: begin marker, two barriers, end marker.
    ASSERT_EQ(frame[2].token, vastel::kTokenPlbMarker);
    const auto& begin = static_cast<const serializer::proto::plb::plbMarker&>(*frame[2].message);
    EXPECT_EQ(begin._type().safe(), serializer::proto::plb::plbBeginResourceBarrier);
    EXPECT_EQ(begin._marker_id(), 2u);
    // The marker carries the same object as the barrier it wraps, here the command list 0x1302.
    EXPECT_EQ(begin._self(), 0x1302u);
    EXPECT_EQ(frame[3].token, vastel::kTokenResourceBarrier);
    EXPECT_EQ(vastel::FindCallInfo(frame[3].token).self_of(*frame[3].message), 0x1302u);
    EXPECT_EQ(frame[5].token, vastel::kTokenPlbMarker);

    const Qor::ByteView vertices = loader.GetResourceData(0x2003);
    // 36 bytes are nine 4-byte floats. The ASSERT also keeps the memcmp at offset 4 inside the
    // view.
    ASSERT_EQ(vertices.Size(), 36u);
    // 0.5f as little-endian bytes.
    const uint8_t second_float[] = {0x00, 0x00, 0x00, 0x3f};
    EXPECT_EQ(std::memcmp(vertices.Begin() + 4, second_float, 4), 0);
    EXPECT_EQ(loader.GetResourceData(0x2006).Size(), 784u);
    // A resource the capture holds no bytes for gives an empty view, not an error.
    EXPECT_TRUE(loader.GetResourceData(0x2001).Empty());
    const auto& block = loader.GetEmbeddedBlock();
    EXPECT_EQ(std::string(block.begin(), block.end()), "vastel sample frame");
    EXPECT_NE(loader.GetSystemInformation().find("sample adapter"), std::string::npos);
}

TEST(RealCallTables, UnknownRecordKindKeepsTheCallsBehindIt)
{
    // The shape that once gave phantom calls and lost the real ones: a record kind of a later writer, then
    // three calls.
    capture_test::ScratchDir dir;
    const std::string path = dir.File("kind.cap");
    vastel::capture_writer::Options options;
    // The call lines below give only names, so the writer needs a resolver to turn them into
    // tokens.
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    ASSERT_EQ(vastel::capture_writer::WriteCapture(R"(
        payload
        token 0x0004000000000000
        call ID3D12Device::CreateFence { _self: 0x1001 _initialvalue: 0 _ppfence: 0x3001 }
        call ID3D12Device::CreateFence { _self: 0x1001 _initialvalue: 1 _ppfence: 0x3002 }
        call ID3D12Device::CreateFence { _self: 0x1001 _initialvalue: 2 _ppfence: 0x3003 }
        end
    )",
                                                   path, options),
              "");
    vastel::FrameDataLoader loader;
    // The record is counted, so the load says that a record was lost.
    ASSERT_EQ(loader.Load(path, false), vastel::kLoadDamagedRecords);
    EXPECT_EQ(loader.GetUnknownRecordKindCount(), 1u);
    const auto& calls = loader.GetFrameCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (int64_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(vastel::FindCallInfo(calls[i].token).display_name, "ID3D12Device::CreateFence");
        // The skipped record uses up no index: the three calls are still 0, 1 and 2.
        EXPECT_EQ(calls[i].index, i);
        EXPECT_EQ(vastel::FindCallInfo(calls[i].token).self_of(*calls[i].message), 0x1001u);
    }
}

TEST(SampleCapture, ObjectNamesAreWideTexts)
{
    // Every name reads back through the library's own UTF-16 reader, as the API log's name rows do.
    vastel::FrameDataLoader loader;
    ASSERT_EQ(loader.Load(VASTEL_SAMPLE_CAPTURE, false), vastel::kLoadOk);
    std::map<uint64_t, std::string> names;
    // Only the pre-frame lists are searched, so each expected name must be set before the frame
    // starts.
    for (const auto* list : {&loader.GetPreFrameCalls1(), &loader.GetPreFrameCalls2()})
    {
        for (const auto& record : *list)
        {
            // Picks the naming calls by message type instead of token; any other message, or a
            // null one, gives null and is passed over.
            if (const auto* call =
                    dynamic_cast<const serializer::proto::D3D12::ID3D12Object::SetName*>(record.message))
            {
                // If an object is named twice, the later call wins.
                names[call->_self()] = Qor::Platform::Utf16LeBytesToUtf8(call->_name());
            }
        }
    }
    const std::map<uint64_t, std::string> expected = {
        {0x1001, "Sample device"},     {0x1002, "Direct queue"},       {0x2001, "Back buffer 0"},
        {0x2002, "Depth buffer"},      {0x2003, "Triangle vertices"},  {0x2004, "Triangle indices"},
        {0x2005, "Frame constants"},   {0x2006, "Checker texture"},    {0x1201, "Triangle root signature"},
        {0x1202, "Triangle pipeline"}, {0x1302, "Frame command list"},
    };
    // Compares whole maps, so an extra name fails just as a missing one does.
    EXPECT_EQ(names, expected);
}

TEST(LoaderFuzzRegressions, EveryKeptInputLoadsWithinBounds)
{
    const std::filesystem::path folder = VASTEL_FUZZ_REGRESSIONS;
    // Iterating a folder that doesn't exist would throw, so its absence skips the test. A folder
    // that exists but has no inputs fails at the final count instead.
    if (!std::filesystem::is_directory(folder))
    {
        GTEST_SKIP() << "no kept fuzz inputs";
    }
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
        {
            continue;
        }
        ++inputs;
        const uint64_t size = entry.file_size();
        for (const bool split : {false, true})
        {
            // A fresh loader for each pass, so nothing from the unsplit load can carry over into
            // the split one.
            vastel::FrameDataLoader loader;
            const int status = loader.Load(entry.path().string(), split);
            // Damage is an accepted outcome here; what fails is a status that counts as read but
            // is none of these four.
            EXPECT_TRUE(status == vastel::kLoadOk || status == vastel::kLoadBadToken ||
                        status == vastel::kLoadCutShort || status == vastel::kLoadDamagedRecords ||
                        !vastel::LoadReadCapture(status))
                << entry.path() << " " << status;
            // What the loader keeps is bounded by the file itself, so a damaged length field can't
            // make it hold more bytes than were there.
            EXPECT_LE(loader.GetResourceDataSize(), size) << entry.path();
            EXPECT_LE(loader.GetEmbeddedBlock().size(), size) << entry.path();
            for (const auto& state : loader.GetInitialResourceStates())
            {
                // The whole span or nothing, and never more than the initial resource data holds; a
                // resource several states name is answered by the state its lookup finds (none when the
                // reading stopped at a bad record, which leaves the index unbuilt).
                const Qor::ByteView view = loader.GetResourceData(state.resource());
                const auto* found = loader.FindInitialResourceState(state.resource());
                EXPECT_TRUE(view.Empty() || (found && view.Size() == found->size())) << entry.path();
                EXPECT_LE(view.Size(), loader.GetResourceDataSize()) << entry.path();
            }
            for (const auto* list :
                 {&loader.GetPreFrameCalls1(), &loader.GetPreFrameCalls2(), &loader.GetFrameCalls()})
            {
                for (const auto& record : *list)
                {
                    // Only a token no message type is known for leaves a record without a message.
                    if (!record.message)
                    {
                        // Must be checked before the dereference further down: a record without a
                        // message has nothing to read.
                        EXPECT_EQ(vastel::FindCallInfo(record.token).self_of, nullptr) << entry.path();
                        continue;
                    }
                    const vastel::CallInfo& info = vastel::FindCallInfo(record.token);
                    // The getter is then run on the message and its result dropped, since a
                    // damaged input has no expected value; the call only has to complete.
                    ASSERT_NE(info.self_of, nullptr);
                    (void)info.self_of(*record.message);
                }
            }
        }
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
