// Frame data loader: sections and call indices, barrier split, states and data views, damaged captures.
#include "capture/FrameDataLoader.h"

#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "CaseName.h"
#include "FileClock.h"
#include "loader_test.pb.h"
#include "runtime/platform/ReadOnlyFile.h"
#include "schema/d3d12/id3d12graphicscommandlist_args.pb.h"
#include "schema/plb/plb_functions_args.pb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <type_traits>

namespace
{

using capture_test::ScratchDir;
using vastel::FrameDataLoader;
using BarrierCall = serializer::proto::D3D12::ID3D12GraphicsCommandList::ResourceBarrier;
using MarkerCall = serializer::proto::plb::plbMarker;

// Call indices are signed 64-bit numbers everywhere in the library, the records' included.
static_assert(std::is_same_v<decltype(vastel::CaptureCallRecord::index), int64_t>);

google::protobuf::Message* TestFactory(const uint64_t& token, google::protobuf::Arena* arena)
{
    using google::protobuf::Arena;
    if (token == vastel::kTokenResourceBarrier)
    {
        return Arena::CreateMessage<BarrierCall>(arena);
    }
    return token < 0x100 ? Arena::CreateMessage<vastel_test::Call>(arena) : nullptr;
}

// The test messages' values; a record without a message (an unknown token) gives its token + 1000.
std::vector<uint64_t> Values(const FrameDataLoader::CallList& list)
{
    std::vector<uint64_t> values;
    for (const auto& record : list)
    {
        values.push_back(record.message ? static_cast<const vastel_test::Call*>(record.message)->value()
                                        : record.token + 1000);
    }
    return values;
}

std::vector<int64_t> Indices(const FrameDataLoader::CallList& list)
{
    std::vector<int64_t> indices;
    for (const auto& record : list)
    {
        indices.push_back(record.index);
    }
    return indices;
}

std::string Bytes(const Qor::ByteView& view)
{
    return std::string(reinterpret_cast<const char*>(view.Begin()), view.Size());
}

class LoaderTest : public ::testing::Test
{
protected:
    // Writes the description with the capture writer and loads it.
    int Load(const std::string& description, bool split = false)
    {
        const std::string path = m_dir.File("frame.cap");
        vastel::capture_writer::Options options;
        options.base_folder = m_dir.Path().string();
        const std::string error = vastel::capture_writer::WriteCapture(description, path, options);
        EXPECT_EQ(error, "");
        return m_loader.Load(path, split);
    }

    ScratchDir m_dir;
    FrameDataLoader m_loader{&TestFactory};
};

TEST_F(LoaderTest, CallIndicesRunAcrossTheSections)
{
    ASSERT_EQ(Load(R"(
        pre-frame-1
        record 1 vastel_test.Call { value: 10 }
        record 2 vastel_test.Call { value: 11 }
        pre-frame-2
        record 3 vastel_test.Call { value: 20 }
        payload back-buffer 2
        record 4 vastel_test.Call { value: 30 }
        record 5 vastel_test.Call { value: 31 }
        record 6 vastel_test.Call { value: 32 }
        end
        record 7 vastel_test.Call { value: 99 }
    )"),
              vastel::kLoadOk);
    EXPECT_EQ(Values(m_loader.GetPreFrameCalls1()), (std::vector<uint64_t>{10, 11}));
    EXPECT_EQ(Indices(m_loader.GetPreFrameCalls1()), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(Indices(m_loader.GetPreFrameCalls2()), (std::vector<int64_t>{2}));
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{30, 31, 32}));
    EXPECT_EQ(Indices(m_loader.GetFrameCalls()), (std::vector<int64_t>{3, 4, 5}));
    EXPECT_EQ(m_loader.GetFrameCalls()[1].token, 5u);
    EXPECT_EQ(m_loader.GetBackBufferIndex(), 2u);
    EXPECT_EQ(m_loader.GetHeader()[0], 0x12);
    EXPECT_EQ(m_loader.GetHeader()[8], 2);
    EXPECT_EQ(m_loader.GetPath(), m_dir.File("frame.cap"));
}

TEST_F(LoaderTest, LaterSectionMarkerSwitchesBackAndTokenWithoutValueIsCallZero)
{
    ASSERT_EQ(Load(R"(
        payload
        record 1 vastel_test.Call { value: 1 }
        pre-frame-1
        message serializer.proto.common.FunctionToken {}
        message vastel_test.Call { value: 2 }
        end
    )"),
              vastel::kLoadOk);
    EXPECT_EQ(m_loader.GetBackBufferIndex(), 0u);
    ASSERT_EQ(m_loader.GetPreFrameCalls1().size(), 1u);
    EXPECT_EQ(m_loader.GetPreFrameCalls1()[0].token, 0u);
    EXPECT_EQ(m_loader.GetPreFrameCalls1()[0].index, 1);
}

// A header alone loads as an empty capture, which still says that its end is missing.
TEST_F(LoaderTest, HeaderOnlyAndMissingEndLoad)
{
    ASSERT_EQ(Load(""), vastel::kLoadCutShort);
    EXPECT_EQ(m_loader.GetDamage(), vastel::LoadDamage{.missing_ends = 1});
    EXPECT_TRUE(m_loader.GetFrameCalls().empty());
    EXPECT_TRUE(m_loader.GetInitialResourceStates().empty());
    EXPECT_EQ(m_loader.GetSystemInformation(), "");
    EXPECT_TRUE(m_loader.GetEmbeddedBlock().empty());
    EXPECT_EQ(m_loader.GetBackBufferIndex(), 0x00FFFFFFu);
    EXPECT_TRUE(m_loader.GetResourceData(1).Empty());
}

TEST(LoaderStatus, VersionsAndFilesThatDoNotOpen)
{
    const struct
    {
        const char* description;
        int status;
    } cases[] = {
        {"version 257", vastel::kLoadVersionTooOld},
        {"version 0", vastel::kLoadVersionTooOld},
        {"version 258 end", vastel::kLoadOk},
        {"version 259 end", vastel::kLoadOk},
        {"version 0xFFFFFFFFFFFFFFFF end", vastel::kLoadOk},
    };
    ScratchDir dir;
    for (const auto& c : cases)
    {
        const std::string path = dir.File("v.cap");
        ASSERT_EQ(vastel::capture_writer::WriteCapture(c.description, path, {}), "");
        FrameDataLoader loader(&TestFactory);
        EXPECT_EQ(loader.Load(path, false), c.status) << c.description;
        // A refused version reads nothing, the header included.
        EXPECT_EQ(loader.GetPath().empty(), c.status != vastel::kLoadOk) << c.description;
        EXPECT_EQ(loader.GetHeader()[0] == 0, c.status != vastel::kLoadOk) << c.description;
    }
    capture_test::WriteAll(dir.File("short.cap"), std::vector<uint8_t>(100, 0));
    for (const char* name : {"missing.cap", "short.cap"})
    {
        FrameDataLoader loader(&TestFactory);
        EXPECT_EQ(loader.Load(dir.File(name), false), vastel::kLoadOpenFailed) << name;
        EXPECT_EQ(loader.GetHeader()[0], 0);
        EXPECT_EQ(loader.GetResourceDataSize(), 0u);
    }
}

TEST(LoaderStatus, LaterLoadsAppendAndFailedOnesChangeNothing)
{
    ScratchDir dir;
    FrameDataLoader loader(&TestFactory);
    auto write = [&](const std::string& name, const std::string& description)
    {
        EXPECT_EQ(vastel::capture_writer::WriteCapture(description, dir.File(name), {}), "");
        return dir.File(name);
    };
    const std::string first = write("first.cap", R"(
        initial-state { resource: 5 offset: 1 size: 2 }
        initial-state { resource: 6 offset: 0 size: 3 }
        pre-frame-1 record 1 vastel_test.Call { value: 10 }
        payload record 2 vastel_test.Call { value: 11 }
        initial-data text "abc"
        system-information "{\"first\": 1}"
        end
    )");
    const std::string second = write("second.cap", R"(
        api D3D11
        embedded-block text "second"
        initial-data text "wxyz"
        initial-state { resource: 6 offset: 1 size: 3 }
        initial-state { resource: 7 offset: 0 size: 1 }
        pre-frame-1 record 3 vastel_test.Call { value: 20 }
        payload record 4 vastel_test.Call { value: 21 }
        bytes hex "01000000 08"
    )");
    ASSERT_EQ(loader.Load(first, false), vastel::kLoadOk);
    // Failed opens and refused versions read nothing and leave the first capture's data reachable.
    EXPECT_EQ(loader.Load(dir.File("missing.cap"), false), vastel::kLoadOpenFailed);
    EXPECT_EQ(loader.Load(write("old.cap", "version 257 payload record 9 vastel_test.Call {}"), false),
              vastel::kLoadVersionTooOld);
    EXPECT_EQ(loader.GetPath(), first);
    EXPECT_EQ(Bytes(loader.GetResourceData(5)), "bc");

    // The second capture's token that does not parse ends its reading; what it read is appended.
    EXPECT_EQ(loader.Load(second, false), vastel::kLoadBadToken);
    EXPECT_EQ(Values(loader.GetPreFrameCalls1()), (std::vector<uint64_t>{10, 20}));
    EXPECT_EQ(Values(loader.GetFrameCalls()), (std::vector<uint64_t>{11, 21}));
    EXPECT_EQ(Indices(loader.GetPreFrameCalls1()), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(Indices(loader.GetFrameCalls()), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(loader.GetInitialResourceStates().size(), 4u);
    EXPECT_EQ(loader.GetPath(), second);
    EXPECT_EQ(loader.GetHeader()[0], 0x11);
    EXPECT_EQ(std::string(loader.GetEmbeddedBlock().begin(), loader.GetEmbeddedBlock().end()), "second");
    EXPECT_EQ(loader.GetSystemInformation(), "{\"first\": 1}");
    EXPECT_EQ(Bytes(loader.GetResourceDataSpan(0, 4)), "wxyz");

    // A load that reads to the end indexes every state; each one views the data of its own capture.
    ASSERT_EQ(loader.Load(first, false), vastel::kLoadOk);
    EXPECT_EQ(Indices(loader.GetFrameCalls()), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(Bytes(loader.GetResourceData(5)), "bc");
    EXPECT_EQ(Bytes(loader.GetResourceData(6)), "abc");
    EXPECT_EQ(Bytes(loader.GetResourceData(7)), "w");
}

// A capture without initial data gives its states none: never the bytes of a capture loaded before it.
TEST(LoaderStatus, EachCapturesStatesViewOnlyItsOwnData)
{
    ScratchDir dir;
    const std::string with_data = dir.File("with.cap");
    const std::string without_data = dir.File("without.cap");
    ASSERT_EQ(
        vastel::capture_writer::WriteCapture(
            "initial-state { resource: 5 offset: 0 size: 3 } initial-data text \"abc\" end", with_data, {}),
        "");
    ASSERT_EQ(vastel::capture_writer::WriteCapture("initial-state { resource: 6 offset: 0 size: 3 } end",
                                                   without_data, {}),
              "");
    FrameDataLoader loader(&TestFactory);
    ASSERT_EQ(loader.Load(with_data, false), vastel::kLoadOk);
    ASSERT_EQ(loader.Load(without_data, false), vastel::kLoadOk);
    EXPECT_TRUE(loader.GetResourceData(6).Empty());
    EXPECT_TRUE(loader.GetDeferredResourceData(6).Get().Empty());
    EXPECT_EQ(loader.GetResourceDataSize(), 0u);
    EXPECT_TRUE(loader.GetResourceDataSpan(0, 3).Empty());
    EXPECT_EQ(Bytes(loader.GetResourceData(5)), "abc");
}

// Initial data is read when first used, not when asked for: a capture cut in between has none to give.
// Copies of one answer read once and agree, from any thread, and an answer outlives its loader.
TEST(LoaderStatus, DeferredDataIsReadOnFirstUseOnce)
{
    ScratchDir dir;
    const std::string path = dir.File("deferred.cap");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(R"(
        initial-state { resource: 5 offset: 0 size: 4 }
        initial-state { resource: 6 offset: 4 size: 4 }
        initial-state { resource: 7 offset: 8 size: 0 }
        initial-data text "abcdefgh"
        end
    )",
                                                   path, {}),
              "");
    Qor::DeferredByteView used;
    Qor::DeferredByteView unused;
    {
        FrameDataLoader loader(&TestFactory);
        ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk);
        used = loader.GetDeferredResourceData(5);
        unused = loader.GetDeferredResourceData(6);
        EXPECT_TRUE(loader.GetDeferredResourceData(7).Get().Empty());
        EXPECT_TRUE(loader.GetDeferredResourceData(8).Get().Empty());
        std::vector<std::thread> threads;
        std::vector<Qor::ByteView> seen(8);
        for (size_t t = 0; t < seen.size(); ++t)
        {
            threads.emplace_back([&, t, copy = used] { seen[t] = copy.Get(); });
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        for (const Qor::ByteView& view : seen)
        {
            EXPECT_EQ(Bytes(view), "abcd");
            EXPECT_EQ(view.Begin(), seen.front().Begin());
        }
    }
    std::filesystem::resize_file(path, utility::capture_header::kSize);
    EXPECT_EQ(Bytes(used.Get()), "abcd");
    EXPECT_TRUE(unused.Get().Empty());
}

// Eight states of 1 MiB of their own, or all naming the same 1 MiB, and a ninth of six bytes amid the
// fourth's: the states read, then one view of the six bytes kept (a view, a deferred view read before or
// after the loader goes, or none). While the loader lives the image keeps all that was read; once it is
// gone, only the pages the kept view's bytes lie on, which answer as before, also when the file was cut
// meanwhile. A deferred view whose bytes nobody read reads them alone when asked.
TEST(LoaderData, AViewKeptAfterTheLoaderHoldsOnlyItsPages)
{
    constexpr uint64_t kSpan = uint64_t{1} << 20;
    const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
    const std::string six(6, '\7');
    enum Kept
    {
        kNothing,
        kView,
        kDeferredRead,   // read before the loader goes
        kDeferredUnread, // read after, its bytes read by the fourth state's view
        kDeferredUnseen  // read after, the fourth state not read
    };
    const struct
    {
        const char* what;
        bool shared;
        Kept kept;
        bool cut_after_close;
        uint64_t most_held_after_close; // in pages
        std::string answer;
    } cases[] = {
        {"nothing kept", false, kNothing, false, 0, ""},
        {"a view kept", false, kView, false, 2, six},
        {"a view kept, the file cut after the close", false, kView, true, 2, six},
        {"a deferred view read before the close", false, kDeferredRead, false, 2, six},
        {"a deferred view read after the close", false, kDeferredUnread, false, 2, six},
        {"a deferred view read after the close, the file cut", false, kDeferredUnread, true, 2, six},
        {"a deferred view of bytes nobody read", false, kDeferredUnseen, false, 0, six},
        {"a deferred view of bytes nobody read, the file cut", false, kDeferredUnseen, true, 0, ""},
        {"shared bytes, nothing kept", true, kNothing, false, 0, ""},
        {"shared bytes, a view kept", true, kView, false, 2, six},
        {"shared bytes, a deferred view read before the close", true, kDeferredRead, false, 2, six},
    };
    for (const auto& c : cases)
    {
        ScratchDir dir;
        const std::string path = dir.File("spans.cap");
        std::string description;
        for (uint64_t i = 0; i < 8; ++i)
        {
            description += "initial-state { resource: " + std::to_string(i + 1) +
                           " offset: " + std::to_string(c.shared ? 0 : i * kSpan) +
                           " size: " + std::to_string(kSpan) + " }\n";
        }
        description +=
            "initial-state { resource: 9 offset: " + std::to_string((c.shared ? 0 : 3 * kSpan) + kSpan / 2) +
            " size: 6 }\n";
        description += "initial-data fill " + std::to_string(8 * kSpan) + " 7\nend\n";
        ASSERT_EQ(vastel::capture_writer::WriteCapture(description, path, {}), "") << c.what;
        const uint64_t before = utility::SharedFile::ImageBytesInMemory();
        auto held = [&] { return utility::SharedFile::ImageBytesInMemory() - before; };
        Qor::ByteView view;
        Qor::DeferredByteView deferred;
        {
            FrameDataLoader loader(&TestFactory);
            ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk) << c.what;
            if (c.kept == kView)
            {
                view = loader.GetResourceData(9);
            }
            else if (c.kept != kNothing)
            {
                deferred = loader.GetDeferredResourceData(9);
            }
            if (c.kept == kDeferredRead)
            {
                view = deferred.Get();
            }
            uint64_t read = 0;
            for (uint64_t i = 1; i <= 8; ++i)
            {
                if (i != 4 || c.kept != kDeferredUnseen)
                {
                    ASSERT_EQ(loader.GetResourceData(i).Size(), kSpan) << c.what;
                    read += c.shared ? 0 : kSpan;
                }
            }
            EXPECT_GE(held(), c.shared ? kSpan : read) << c.what;
        }
        if (c.cut_after_close)
        {
            std::filesystem::resize_file(path, utility::capture_header::kSize);
        }
        EXPECT_LE(held(), c.most_held_after_close * page) << c.what;
        if (c.most_held_after_close != 0)
        {
            EXPECT_GE(held(), page) << c.what;
        }
        if (c.kept == kDeferredUnread || c.kept == kDeferredUnseen)
        {
            view = deferred.Get();
            EXPECT_LE(held(), 2 * page) << c.what;
        }
        EXPECT_EQ(Bytes(view), c.answer) << c.what;
        view.Reset();
        deferred = {};
        EXPECT_EQ(held(), 0u) << c.what;
    }
}

// A part cut from a view of initial data holds only the pages it lies on: kept past the loader with its
// whole view gone, it keeps its bytes alone. A part of any other view shares that view's owner.
TEST(LoaderData, APartCutFromAViewHoldsOnlyItsPages)
{
    constexpr uint64_t kSpan = uint64_t{1} << 20;
    const uint64_t page = Qor::Platform::PrivateMemory::PageSize();
    ScratchDir dir;
    const std::string path = dir.File("part.cap");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(
                  "initial-state { resource: 1 offset: 0 size: " + std::to_string(kSpan) +
                      " }\ninitial-data fill " + std::to_string(kSpan) + " 7\nend\n",
                  path, {}),
              "");
    const uint64_t before = utility::SharedFile::ImageBytesInMemory();
    Qor::ByteView part;
    {
        FrameDataLoader loader(&TestFactory);
        ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk);
        const Qor::ByteView whole = loader.GetResourceData(1);
        ASSERT_EQ(whole.Size(), kSpan);
        part = utility::NarrowedView(whole, kSpan / 2, 6);
        EXPECT_EQ(part.Begin(), whole.Begin() + kSpan / 2);
        EXPECT_NE(part.GetOwner(), whole.GetOwner());
    }
    EXPECT_GE(utility::SharedFile::ImageBytesInMemory() - before, page);
    EXPECT_LE(utility::SharedFile::ImageBytesInMemory() - before, 2 * page);
    EXPECT_EQ(Bytes(part), std::string(6, '\7'));
    part.Reset();
    EXPECT_EQ(utility::SharedFile::ImageBytesInMemory(), before);

    const auto own = std::make_shared<std::vector<uint8_t>>(16, uint8_t{5});
    const Qor::ByteView view(own, own->data(), own->size());
    const Qor::ByteView ownPart = utility::NarrowedView(view, 4, 8);
    EXPECT_EQ(ownPart.GetOwner(), view.GetOwner());
    EXPECT_EQ(ownPart.Begin(), own->data() + 4);
    EXPECT_EQ(ownPart.Size(), 8u);
}

// Byte-level edits of a written capture: a half-copied file (cut inside a record, or between two before the
// end record the writer always puts last), a zero-filled tail (also behind a call's token, where it adds no
// call), or an embedded block that hides the rest and runs past the end says that the file holds less than
// was written, counts the missing end, and keeps everything before the damage.
TEST(LoaderStatus, CutAndZeroFilledCapturesKeepWhatWasRead)
{
    ScratchDir dir;
    const std::string calls = R"(
        initial-state { resource: 5 offset: 0 size: 4 }
        pre-frame-1 record 1 vastel_test.Call { value: 1 }
        payload record 2 vastel_test.Call { value: 2 }
    )";
    const std::string data = calls + " initial-data text \"abcd\"";
    const std::string last = data + " record 3 vastel_test.Call { value: 3 }";
    const std::string whole = last + " end";
    auto size_of = [&](const std::string& description)
    {
        EXPECT_EQ(vastel::capture_writer::WriteCapture(description, dir.File("part.cap"), {}), "");
        return std::filesystem::file_size(dir.File("part.cap"));
    };
    const uint64_t before_data = size_of(calls);
    const uint64_t after_data = size_of(data);
    const uint64_t end = size_of(last); // where the end record starts
    const uint64_t whole_size = size_of(whole);
    const uint64_t token_record = 4 + 2; // the length and field 1 of token 3
    const uint64_t data_token_record = after_data - before_data - (4 + 8 + 4);

    const struct
    {
        const char* what;
        uint64_t cut_at; // the file's new size, or its size when zeros are appended
        uint64_t zeros;
        uint64_t embedded_at; // where the header's embedded block starts, running past the end (0: none)
        int status;
        std::vector<uint64_t> frame;
        const char* data;
    } cases[] = {
        {"whole", whole_size, 0, 0, vastel::kLoadOk, {2, 3}, "abcd"},
        {"inside the last message", end - 1, 0, 0, vastel::kLoadCutShort, {2}, "abcd"},
        {"between a token and its message",
         after_data + token_record,
         0,
         0,
         vastel::kLoadCutShort,
         {2},
         "abcd"},
        {"inside a length", after_data + 2, 0, 0, vastel::kLoadCutShort, {2}, "abcd"},
        {"inside the raw chunk", after_data - 1, 0, 0, vastel::kLoadCutShort, {2}, ""},
        {"inside the raw chunk's head",
         before_data + data_token_record + 4 + 3,
         0,
         0,
         vastel::kLoadCutShort,
         {2},
         ""},
        {"before the end record", end, 0, 0, vastel::kLoadCutShort, {2, 3}, "abcd"},
        {"between two calls", after_data, 0, 0, vastel::kLoadCutShort, {2}, "abcd"},
        {"inside the end record", whole_size - 1, 0, 0, vastel::kLoadCutShort, {2, 3}, "abcd"},
        {"embedded block past the end", whole_size, 0, after_data, vastel::kLoadCutShort, {2}, "abcd"},
        {"zero-filled tail", end, 80000, 0, vastel::kLoadCutShort, {2, 3}, "abcd"},
        {"zeros behind a call's token",
         after_data + token_record,
         4096,
         0,
         vastel::kLoadCutShort,
         {2},
         "abcd"},
        {"one empty record", end, 4, 0, vastel::kLoadCutShort, {2, 3}, "abcd"},
        {"part of a length of zeros", end, 3, 0, vastel::kLoadCutShort, {2, 3}, "abcd"},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir.File("edited.cap");
        ASSERT_EQ(vastel::capture_writer::WriteCapture(whole, path, {}), "");
        std::filesystem::resize_file(path, c.cut_at);
        std::filesystem::resize_file(path, c.cut_at + c.zeros);
        if (c.embedded_at != 0)
        {
            capture_test::PatchU64(path, utility::capture_header::kEmbeddedOffsetOffset, c.embedded_at);
            capture_test::PatchU64(path, utility::capture_header::kEmbeddedSizeOffset, whole_size);
        }
        FrameDataLoader loader(&TestFactory);
        EXPECT_EQ(loader.Load(path, false), c.status) << c.what;
        const uint64_t missing_ends = c.status == vastel::kLoadOk ? 0 : 1;
        const uint64_t missing_blocks = c.embedded_at != 0 ? 1 : 0;
        EXPECT_EQ(loader.GetDamage(), (vastel::LoadDamage{.missing_ends = missing_ends,
                                                          .missing_embedded_blocks = missing_blocks}))
            << c.what;
        EXPECT_EQ(Values(loader.GetPreFrameCalls1()), (std::vector<uint64_t>{1})) << c.what;
        EXPECT_EQ(Values(loader.GetFrameCalls()), c.frame) << c.what;
        EXPECT_EQ(Bytes(loader.GetResourceData(5)), c.data) << c.what;
    }

    // Zeros with records behind them are empty records like any other: calls of token 0.
    FrameDataLoader loader(&TestFactory);
    ASSERT_EQ(
        vastel::capture_writer::WriteCapture(
            calls + " bytes fill 16 0 record 3 vastel_test.Call { value: 3 } end", dir.File("zeros.cap"), {}),
        "");
    EXPECT_EQ(loader.Load(dir.File("zeros.cap"), false), vastel::kLoadOk);
    EXPECT_EQ(Values(loader.GetFrameCalls()), (std::vector<uint64_t>{2, 0, 0, 3}));
}

// A header whose embedded block the file does not hold whole, wherever the block was to start, keeps none
// of it, counts it and makes the capture incomplete; the records are read as they would be without it.
TEST(LoaderStatus, EmbeddedBlockTheFileDoesNotHoldMakesTheCaptureIncomplete)
{
    ScratchDir dir;
    const std::string path = dir.File("embedded.cap");
    const std::string whole = "pre-frame-1 record 1 vastel_test.Call { value: 1 } payload record 2 "
                              "vastel_test.Call { value: 2 } record 3 vastel_test.Call { value: 3 } end";
    ASSERT_EQ(vastel::capture_writer::WriteCapture(whole, path, {}), "");
    const std::vector<uint8_t> bytes = capture_test::ReadAll(path);
    const uint64_t size = bytes.size();
    const uint64_t inside = utility::capture_header::kSize + 2; // inside the first token record
    const struct
    {
        const char* what;
        uint64_t offset;
        uint64_t block_size;
        int status;
        vastel::LoadDamage damage;
        std::vector<uint64_t> frame;
    } cases[] = {
        {"held, off a record boundary", inside, 4, vastel::kLoadOk, {}, {2, 3}},
        {"past the end", size + 100, 10, vastel::kLoadCutShort, {.missing_embedded_blocks = 1}, {2, 3}},
        {"off a record boundary, its size past the end",
         inside,
         size,
         vastel::kLoadCutShort,
         {.missing_embedded_blocks = 1},
         {2, 3}},
        {"wrapping", inside, UINT64_MAX - 100, vastel::kLoadCutShort, {.missing_embedded_blocks = 1}, {2, 3}},
    };
    for (const auto& c : cases)
    {
        capture_test::PatchU64(path, utility::capture_header::kEmbeddedOffsetOffset, c.offset);
        capture_test::PatchU64(path, utility::capture_header::kEmbeddedSizeOffset, c.block_size);
        FrameDataLoader loader(&TestFactory);
        EXPECT_EQ(loader.Load(path, false), c.status) << c.what;
        EXPECT_EQ(loader.GetDamage(), c.damage) << c.what;
        EXPECT_EQ(Values(loader.GetPreFrameCalls1()), (std::vector<uint64_t>{1})) << c.what;
        EXPECT_EQ(Values(loader.GetFrameCalls()), c.frame) << c.what;
        const std::vector<uint8_t> held(bytes.begin() + inside, bytes.begin() + inside + 4);
        EXPECT_EQ(loader.GetEmbeddedBlock(), c.status == vastel::kLoadOk ? held : std::vector<uint8_t>{})
            << c.what;
    }
}

struct SplitCase
{
    const char* name;
    const char* barrier; // the ResourceBarrier record's text
    bool split;
    std::vector<uint64_t> tokens; // of the payload, the call behind the barrier included
    uint64_t marker_id;
};

class LoaderBarrierSplit : public LoaderTest, public ::testing::WithParamInterface<SplitCase>
{
};

constexpr uint64_t B = vastel::kTokenResourceBarrier;
constexpr uint64_t M = vastel::kTokenPlbMarker;

const SplitCase kSplitCases[] = {
    {"three",
     "_numbarriers: 3 _pbarriers { _transition { _subresource: 1 } } _pbarriers { _transition { "
     "_subresource: 2 } "
     "} _pbarriers { _transition { _subresource: 3 } }",
     true,
     {1, M, B, B, B, M, 2},
     3},
    {"one", "_numbarriers: 1 _pbarriers { _transition { _subresource: 1 } }", true, {1, B, 2}, 0},
    {"none", "_numbarriers: 0 _pbarriers { _transition { _subresource: 1 } }", true, {1, 2}, 0},
    {"unsplit", "_numbarriers: 3 _pbarriers { _transition { _subresource: 1 } }", false, {1, B, 2}, 0},
    {"fewer present",
     "_numbarriers: 4 _pbarriers { _transition { _subresource: 1 } } _pbarriers { _transition { "
     "_subresource: 2 } }",
     true,
     {1, M, B, B, M, 2},
     2},
    {"more present",
     "_numbarriers: 1 _pbarriers { _transition { _subresource: 1 } } _pbarriers { _transition { "
     "_subresource: 2 } }",
     true,
     {1, B, 2},
     0},
};

TEST_P(LoaderBarrierSplit, RecordsAndIndices)
{
    const SplitCase& c = GetParam();
    ASSERT_EQ(Load(std::string("payload record 1 vastel_test.Call {}\nrecord ") + std::to_string(B) +
                       " serializer.proto.D3D12.ID3D12GraphicsCommandList.ResourceBarrier { _self: 77 " +
                       c.barrier + " }\nrecord 2 vastel_test.Call {}\nend",
                   c.split),
              vastel::kLoadOk);
    const auto& calls = m_loader.GetFrameCalls();
    std::vector<uint64_t> tokens;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        tokens.push_back(calls[i].token);
        EXPECT_EQ(calls[i].index, static_cast<int64_t>(i));
    }
    ASSERT_EQ(tokens, c.tokens);
    uint32_t before = 1;
    for (const auto& record : calls)
    {
        if (record.token == M)
        {
            const auto* marker = google::protobuf::DynamicCastToGenerated<MarkerCall>(record.message);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(marker->_self(), 77u);
            EXPECT_EQ(marker->_marker_id(), c.marker_id);
            EXPECT_EQ(marker->_type().union_case(), serializer::proto::plb::PROTO_plbMarkerType::kSafe);
            EXPECT_EQ(marker->_type().safe(), &record == &calls[1]
                                                  ? serializer::proto::plb::plbBeginResourceBarrier
                                                  : serializer::proto::plb::plbEndResourceBarrier);
        }
        else if (record.token == B && c.split)
        {
            const auto* single = google::protobuf::DynamicCastToGenerated<BarrierCall>(record.message);
            ASSERT_NE(single, nullptr);
            EXPECT_EQ(single->_self(), 77u);
            EXPECT_EQ(single->_numbarriers(), 1u);
            ASSERT_EQ(single->_pbarriers_size(), 1);
            EXPECT_EQ(single->_pbarriers(0)._transition()._subresource(), before++);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderBarrierSplit, ::testing::ValuesIn(kSplitCases),
                         testsupport::NameByMember<&SplitCase::name>{});

// A factory that makes another message for the barrier token: that call stays one record.
google::protobuf::Message* StandInBarrierFactory(const uint64_t& token, google::protobuf::Arena* arena)
{
    return token < 0x100 || token == vastel::kTokenResourceBarrier
               ? google::protobuf::Arena::CreateMessage<vastel_test::Call>(arena)
               : nullptr;
}

TEST_F(LoaderTest, BarrierOfAnotherMessageIsKeptWhole)
{
    const std::string path = m_dir.File("frame.cap");
    vastel::capture_writer::Options options;
    options.base_folder = m_dir.Path().string();
    ASSERT_EQ(vastel::capture_writer::WriteCapture("payload record 1 vastel_test.Call { value: 1 }\nrecord " +
                                                       std::to_string(B) +
                                                       " vastel_test.Call { value: 2 } end",
                                                   path, options),
              "");
    FrameDataLoader loader(&StandInBarrierFactory);
    ASSERT_EQ(loader.Load(path, true), vastel::kLoadOk);
    const auto& calls = loader.GetFrameCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].token, B);
    EXPECT_EQ(static_cast<const vastel_test::Call*>(calls[1].message)->value(), 2u);
}

TEST_F(LoaderTest, InitialStatesAndTheirData)
{
    ASSERT_EQ(Load(R"(
        initial-state { resource: 5 offset: 0 size: 3 }
        initial-state { resource: 6 offset: 2 size: 0 }
        payload
        initial-data text "abcdefgh"
        initial-state { resource: 5 offset: 4 size: 4 state: 9 }
        initial-state { resource: 7 offset: 6 size: 3 }
        initial-state { resource: 8 offset: 0xFFFFFFFFFFFFFFFE size: 4 }
        initial-state { resource: 9 offset: 0 size: 8 }
        end
    )"),
              vastel::kLoadOk);
    ASSERT_EQ(m_loader.GetInitialResourceStates().size(), 6u);
    ASSERT_NE(m_loader.FindInitialResourceState(5), nullptr);
    EXPECT_EQ(m_loader.FindInitialResourceState(5)->state(), 9u);
    EXPECT_EQ(m_loader.FindInitialResourceState(4), nullptr);
    EXPECT_EQ(m_loader.GetResourceDataSize(), 8u);
    EXPECT_EQ(Bytes(m_loader.GetResourceDataSpan(0, 8)), "abcdefgh");
    EXPECT_EQ(Bytes(m_loader.GetResourceDataSpan(3, 2)), "de");
    EXPECT_TRUE(m_loader.GetResourceDataSpan(7, 2).Empty());

    const struct
    {
        uint64_t resource;
        std::string bytes;
    } views[] = {{5, "efgh"}, {6, ""}, {7, ""}, {8, ""}, {9, "abcdefgh"}, {4, ""}};
    for (const auto& v : views)
    {
        const Qor::ByteView view = m_loader.GetResourceData(v.resource);
        EXPECT_EQ(Bytes(view), v.bytes) << v.resource;
        if (v.bytes.empty())
        {
            EXPECT_EQ(view.Begin(), nullptr) << v.resource;
        }
    }
}

TEST_F(LoaderTest, CaptureTruncatedOrRewrittenWhileLoadedChangesNothingRead)
{
    // Data well past the first pages, so that a shared mapping of the file would fault once it is cut.
    ASSERT_EQ(Load(R"(
        initial-state { resource: 5 offset: 200000 size: 70000 }
        initial-state { resource: 6 offset: 100 size: 10 }
        payload
        initial-data fill 200000 0x11 fill 70000 0x5A
        record 1 vastel_test.Call { value: 1 }
        end
    )"),
              vastel::kLoadOk);
    const Qor::ByteView view = m_loader.GetResourceData(5);
    ASSERT_EQ(view.Size(), 70000u);
    const std::string path = m_dir.File("frame.cap");
    std::filesystem::resize_file(path, 0);
    EXPECT_EQ(Bytes(view), std::string(70000, '\x5A'));
    // Data first asked for once the file lost it is an empty view, and stays one.
    EXPECT_TRUE(m_loader.GetResourceData(6).Empty());
    // Rewritten by the project's own writer onto the open capture, as a second run would do it.
    ASSERT_EQ(vastel::capture_writer::WriteCapture("payload initial-data fill 300000 0x77", path, {}), "");
    EXPECT_EQ(Bytes(m_loader.GetResourceData(5)), std::string(70000, '\x5A'));
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{1}));
}

// Two states of four bytes each, "abcd" and "efgh", in a capture the tests below change once it is loaded.
constexpr const char* kTwoStates = R"(
    initial-state { resource: 5 offset: 0 size: 4 }
    initial-state { resource: 6 offset: 4 size: 4 }
    payload
    initial-data text "abcdefgh"
    record 1 vastel_test.Call { value: 1 }
    end
)";

// A capture rewritten in place after it was opened (same file, new contents) gives none of its new bytes:
// data not read before the change is an empty view, whether the new file is as long, longer or shorter.
TEST_F(LoaderTest, CaptureRewrittenInPlaceGivesNoneOfTheNewBytes)
{
    const std::string description = kTwoStates;
    const struct
    {
        const char* what;
        std::string data; // the raw chunk of the rewritten file
    } cases[] = {
        {"as long", "ABCDEFGH"},
        {"longer", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"shorter, still holding the spans", "ABCDEFG"},
    };
    const std::string path = m_dir.File("frame.cap");
    for (const auto& c : cases)
    {
        FrameDataLoader loader(&TestFactory);
        vastel::capture_writer::Options options;
        ASSERT_EQ(vastel::capture_writer::WriteCapture(description, path, options), "");
        ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk) << c.what;
        const Qor::ByteView before = loader.GetResourceData(5);
        const auto written = std::filesystem::last_write_time(path);
        std::string rewritten = description;
        rewritten.replace(rewritten.find("abcdefgh"), 8, c.data);
        ASSERT_EQ(vastel::capture_writer::WriteCapture(rewritten, path, options), "");
        // A rewrite within the file system's time step would keep the time: it is set apart here.
        std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
        EXPECT_EQ(Bytes(before), "abcd") << c.what;
        EXPECT_EQ(Bytes(loader.GetResourceData(5)), "abcd") << c.what;
        EXPECT_TRUE(loader.GetResourceData(6).Empty()) << c.what;
        EXPECT_TRUE(loader.GetResourceDataSpan(2, 4).Empty()) << c.what;
    }
}

// Saving by writing a new file and renaming it over the capture, or deleting the capture, leaves the opened
// file's bytes as they were: data not read before is still served from them.
TEST_F(LoaderTest, CaptureReplacedByRenameOrDeletedKeepsItsData)
{
    const std::string description = kTwoStates;
    const std::string path = m_dir.File("frame.cap");
    for (const bool renamed : {true, false})
    {
        FrameDataLoader loader(&TestFactory);
        ASSERT_EQ(vastel::capture_writer::WriteCapture(description, path, {}), "");
        ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk) << renamed;
        EXPECT_EQ(Bytes(loader.GetResourceData(5)), "abcd") << renamed;
        // Taking the name away must move the file's change time for the case to show anything.
        testsupport::WaitForFileClockToPass(path);
        if (renamed)
        {
            std::string saved = description;
            saved.replace(saved.find("abcdefgh"), 8, "ABCDEFGH");
            ASSERT_EQ(vastel::capture_writer::WriteCapture(saved, m_dir.File("saved.cap"), {}), "");
            std::filesystem::rename(m_dir.File("saved.cap"), path);
        }
        else
        {
            std::filesystem::remove(path);
        }
        EXPECT_EQ(Bytes(loader.GetResourceData(6)), "efgh") << renamed;
        EXPECT_EQ(Bytes(loader.GetResourceDataSpan(2, 4)), "cdef") << renamed;
        EXPECT_EQ(Bytes(loader.GetResourceData(5)), "abcd") << renamed;
    }
}

TEST_F(LoaderTest, ShortFormRawChunkAndStatesWithoutData)
{
    ASSERT_EQ(Load(R"(
        initial-state { resource: 1 offset: 1 size: 2 }
        token 0x0020000000000000
        bytes hex "03000000" text "xyz"
        payload
        record 1 vastel_test.Call {}
        end
    )"),
              vastel::kLoadOk);
    EXPECT_EQ(Bytes(m_loader.GetResourceData(1)), "yz");
    EXPECT_EQ(m_loader.GetFrameCalls().size(), 1u);

    FrameDataLoader without_data(&TestFactory);
    const std::string path = m_dir.File("nodata.cap");
    ASSERT_EQ(vastel::capture_writer::WriteCapture("initial-state { resource: 1 size: 2 } end", path, {}),
              "");
    ASSERT_EQ(without_data.Load(path, false), vastel::kLoadOk);
    EXPECT_TRUE(without_data.GetResourceData(1).Empty());
}

TEST_F(LoaderTest, SystemInformationLaterWins)
{
    ASSERT_EQ(Load(R"(
        system-information "{\"first\": 1}"
        system-information { info_json: "{}" }
        end
    )"),
              vastel::kLoadOk);
    EXPECT_EQ(m_loader.GetSystemInformation(), "{}");
}

TEST_F(LoaderTest, EmbeddedBlockBetweenRecordsIsCopiedAndSkipped)
{
    ASSERT_EQ(Load(R"(
        payload
        record 1 vastel_test.Call { value: 1 }
        embedded-block hex "0800" text "block" fill 3 0xFF
        record 2 vastel_test.Call { value: 2 }
        end
    )"),
              vastel::kLoadOk);
    const auto& block = m_loader.GetEmbeddedBlock();
    EXPECT_EQ(std::string(block.begin(), block.end()), std::string("\x08\x00"
                                                                   "block\xFF\xFF\xFF",
                                                                   10));
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{1, 2}));
}

TEST_F(LoaderTest, UnknownCallsKeepTheirPlaceAndUnsectionedOnesAreSkippedByLength)
{
    // The stepped-over records' bodies look like section markers and calls: they must not be read as such.
    ASSERT_EQ(Load(R"(
        record 1 vastel_test.Call { value: 196608 }
        pre-frame-1
        record 0x500 serializer.proto.common.FunctionToken { token: 0x0003000000000000 }
        record 2 vastel_test.Call { value: 2 }
        record 0x600 vastel_test.Call { value: 3 }
        record 3 vastel_test.Call { value: 4 }
        end
    )"),
              vastel::kLoadDamagedRecords);
    EXPECT_EQ(Values(m_loader.GetPreFrameCalls1()),
              (std::vector<uint64_t>{0x500 + 1000, 2, 0x600 + 1000, 4}));
    EXPECT_EQ(Indices(m_loader.GetPreFrameCalls1()), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(m_loader.GetPreFrameCalls1()[2].message, nullptr);
    EXPECT_TRUE(m_loader.GetFrameCalls().empty());
    EXPECT_EQ(m_loader.GetUnknownCallCount(), 2u);
    EXPECT_EQ(m_loader.GetUnsectionedCallCount(), 1u);
}

TEST_F(LoaderTest, UnknownRecordKindIsOneTokenRecordAndNoCall)
{
    // A record kind of a later writer stands alone; every call behind it is kept with its own index.
    ASSERT_EQ(Load(R"(
        payload
        record 1 vastel_test.Call { value: 1 }
        token 0x0004000000000000
        record 2 vastel_test.Call { value: 2 }
        record 3 vastel_test.Call { value: 3 }
        token 0xFFFF0000000000FF
        record 4 vastel_test.Call { value: 4 }
        end
    )"),
              vastel::kLoadDamagedRecords);
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(Indices(m_loader.GetFrameCalls()), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(m_loader.GetUnknownRecordKindCount(), 2u);
    EXPECT_EQ(m_loader.GetUnknownCallCount(), 0u);
}

// Each record that is not read as written is counted by its kind and gives the load its status; a record
// that does not parse keeps its place with what the parser filled in, one that has no place is left out.
TEST_F(LoaderTest, DamagedRecordsAreCountedByKind)
{
    struct Case
    {
        const char* what;
        const char* records; // between the calls of value 1 and 2 of the frame
        vastel::LoadDamage damage;
        std::vector<uint64_t> values;
        size_t states;
    };
    const Case cases[] = {
        {"call message", "token 7\nbytes hex \"02000000 ffff\"", {.unparsed_calls = 1}, {1, 0, 2}, 0},
        {"call of random bytes",
         "token 7\nbytes hex \"03000000 0b1c2d\"",
         {.unparsed_calls = 1},
         {1, 0, 2},
         0},
        {"state",
         "initial-state { resource: 3 }\ntoken 0x0010000000000000\nbytes hex \"02000000 ffff\"",
         {.unparsed_records = 1},
         {1, 2},
         2},
        {"system information",
         "token 0x0030000000000000\nbytes hex \"02000000 ffff\"",
         {.unparsed_records = 1},
         {1, 2},
         0},
        {"back-buffer index",
         "token 0x0003000000000000\nbytes hex \"02000000 ffff\"",
         {.unparsed_records = 1},
         {1, 2},
         0},
        {"unknown token",
         "record 0x500 vastel_test.Call { value: 5 }",
         {.unknown_calls = 1},
         {1, 0x500 + 1000, 2},
         0},
        {"unknown kind", "token 0x0004000000000000", {.unknown_record_kinds = 1}, {1, 2}, 0},
    };
    for (const Case& c : cases)
    {
        FrameDataLoader loader{&TestFactory};
        const std::string path = m_dir.File("damaged.cap");
        vastel::capture_writer::Options options;
        ASSERT_EQ(vastel::capture_writer::WriteCapture(
                      std::string("payload\nrecord 1 vastel_test.Call { value: 1 }\n") + c.records +
                          "\nrecord 2 vastel_test.Call { value: 2 }\nend\n",
                      path, options),
                  "")
            << c.what;
        EXPECT_EQ(loader.Load(path, false), vastel::kLoadDamagedRecords) << c.what;
        EXPECT_EQ(loader.GetDamage(), c.damage) << c.what;
        EXPECT_EQ(Values(loader.GetFrameCalls()), c.values) << c.what;
        EXPECT_EQ(Indices(loader.GetFrameCalls()).back(), static_cast<int64_t>(c.values.size()) - 1)
            << c.what;
        EXPECT_EQ(loader.GetInitialResourceStates().size(), c.states) << c.what;
    }
    // A call before any section marker has no list: it is left out, and counted.
    ASSERT_EQ(
        Load(
            "record 1 vastel_test.Call { value: 1 }\npayload\nrecord 2 vastel_test.Call { value: 2 }\nend\n"),
        vastel::kLoadDamagedRecords);
    EXPECT_EQ(m_loader.GetDamage(), vastel::LoadDamage{.unsectioned_calls = 1});
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{2}));
}

TEST_F(LoaderTest, TokenThatDoesNotParseStopsWithItsOwnStatus)
{
    ASSERT_EQ(Load(R"(
        initial-state { resource: 4 }
        payload
        record 1 vastel_test.Call { value: 1 }
        bytes hex "01000000 08"
        record 2 vastel_test.Call { value: 2 }
    )"),
              vastel::kLoadBadToken);
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{1}));
    EXPECT_EQ(m_loader.GetInitialResourceStates().size(), 1u);
    EXPECT_EQ(m_loader.FindInitialResourceState(4), nullptr);
}

TEST_F(LoaderTest, DamagedCallRecords)
{
    // A call whose message does not parse is kept; a call cut off by the end of the file is not.
    ASSERT_EQ(Load(R"(
        payload
        token 1
        bytes hex "03000000 080101"
        record 2 vastel_test.Call { value: 2 }
        token 3
        bytes hex "10000000 0801"
    )"),
              vastel::kLoadCutShort);
    ASSERT_EQ(m_loader.GetFrameCalls().size(), 2u);
    EXPECT_EQ(Values(m_loader.GetFrameCalls()), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(m_loader.GetFrameCalls()[1].index, 1);
}

TEST_F(LoaderTest, StateCutOffByTheEndStaysEmpty)
{
    ASSERT_EQ(Load(R"(
        initial-state { resource: 3 }
        token 0x0010000000000000
        bytes hex "ff000000"
    )"),
              vastel::kLoadCutShort);
    ASSERT_EQ(m_loader.GetInitialResourceStates().size(), 2u);
    EXPECT_FALSE(m_loader.GetInitialResourceStates()[1].has_resource());
    EXPECT_NE(m_loader.FindInitialResourceState(3), nullptr);
}

} // namespace
