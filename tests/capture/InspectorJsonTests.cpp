// The inspector's JSON document stays valid for hostile captures: damaged files, names and system
// information holding control bytes and bytes that are not UTF-8.
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using Json = nlohmann::json;

// Loads the file both ways and checks that each document the inspector would print parses.
void ExpectValidJson(const std::string& path, const std::string& what)
{
    for (const bool split : {false, true})
    {
        vastel::FrameDataLoader loader;
        const int status = loader.Load(path, split);
        if (!vastel::LoadReadCapture(status))
        {
            continue; // the inspector prints no document for these
        }
        const std::string text = vastel::inspector::Dump(
            vastel::inspector::JsonReport({path, true}, loader, status == vastel::kLoadOk));
        EXPECT_TRUE(Json::accept(text)) << what << (split ? " (split)" : "");
    }
}

TEST(InspectorJson, TextsThatAreNotUtf8AreReplacedAndControlBytesEscaped)
{
    capture_test::ScratchDir dir;
    const std::string path = dir.File("hostile.cap");
    ASSERT_EQ(vastel::capture_writer::WriteCapture(R"(
        system-information "{\"os\": \"\x01\x1f\xff\xfe end\"}"
        payload
        record 0x300010013 serializer.proto.D3D12.ID3D12Object.SetName { _self: 7 _name: "\xc3\x28\x00\x7f\n" }
    )",
                                                   path, {}),
              "");
    vastel::FrameDataLoader loader;
    ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk);
    const Json document =
        Json::parse(vastel::inspector::Dump(vastel::inspector::JsonReport({path, true}, loader, true)));
    EXPECT_EQ(document["system_information"], "{\"os\": \"\x01\x1f\xEF\xBF\xBD\xEF\xBF\xBD end\"}");
    const Json& call = document["sections"][2]["calls"][0];
    EXPECT_EQ(call["name"], "ID3D12Object::SetName");
    EXPECT_EQ(call["message"]["_self"], 7);
    EXPECT_EQ(call["message"]["_name"], std::string("\xEF\xBF\xBD(\0\x7f\n", 7));
}

TEST(InspectorJson, EveryKeptFuzzInputAndMutatedSampleGivesValidJson)
{
    size_t inputs = 0;
    const std::filesystem::path kept = VASTEL_FUZZ_REGRESSIONS;
    for (const auto& entry : std::filesystem::directory_iterator(kept))
    {
        if (entry.is_regular_file() && entry.path().extension() != ".md")
        {
            ExpectValidJson(entry.path().string(), entry.path().filename().string());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
#ifdef VASTEL_SAMPLE_CAPTURE
    // 300 mutations of the sample, the same on every run: a few bytes overwritten at random places.
    const std::vector<uint8_t> sample = capture_test::ReadAll(VASTEL_SAMPLE_CAPTURE);
    ASSERT_GT(sample.size(), 704u);
    capture_test::ScratchDir dir;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int m = 0; m < 300; ++m)
    {
        std::vector<uint8_t> bytes = sample;
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int c = 0; c < changes; ++c)
        {
            bytes[704 + next() % (bytes.size() - 704)] = static_cast<uint8_t>(next());
        }
        const std::string path = dir.File("mutated.cap");
        capture_test::WriteAll(path, bytes);
        ExpectValidJson(path, "mutation " + std::to_string(m));
    }
#endif
}

} // namespace
