// Shader listings when memory runs out while the stand-in compiler makes one again: the ask fails where its
// caller sees it, nothing empty is kept as the listing, and the next ask once memory is back answers the
// text. This program replaces operator new and delete (FailingAllocation.h): a program of its own, so that no
// other test runs with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FailingAllocation.h"
#include "ShaderFixtures.h"
#include "capture/FrameDataLoader.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "shadertools/ShaderTools.h"
#include "statebuilder/APICallStateBuilder.h"
#include "statebuilder/Handlers.h"

namespace
{

// Allocations of this thread of at least this many bytes fail; 0: none does. A listing of the shaders here
// grows past it while the stand-in writes it; what the library does around the listing stays below.
thread_local std::size_t t_failFrom = 0;

} // namespace

bool testsupport::AllocationFails(std::size_t size) noexcept
{
    return t_failFrom != 0 && size >= t_failFrom;
}

namespace
{

using vastel::D3DShader;

constexpr std::size_t kLarge = 64 * 1024;

// Runs a call while this thread's allocations of `from` bytes or more fail; the call's result.
template <class F> auto WithoutAllocations(std::size_t from, F&& call)
{
    struct Scope
    {
        explicit Scope(std::size_t from) { t_failFrom = from; }
        ~Scope() { t_failFrom = 0; }
    } scope(from);
    return call();
}

template <class F> auto WithoutLargeAllocations(F&& call)
{
    return WithoutAllocations(kLarge, std::forward<F>(call));
}

std::string Listing(const std::string& bytecode)
{
    std::string text;
    vastel::shadertools::ShaderTools::Instance().Disassemble(text, bytecode.data(), bytecode.size());
    return text;
}

// How an ask reaches the listing, what it answers while memory is out, and what once it is back.
struct Ask
{
    const char* name;
    // True when the ask failed as its caller sees it; its answer otherwise, in `text`.
    bool (*failed)(const D3DShader& shader, std::string& text);
};

const Ask kAsks[] = {
    {"the frame file's shader query",
     [](const D3DShader& shader, std::string& text)
     {
         try
         {
             const vastel::ErgShader entry = vastel::_MakeShaderEntry(0, 0, &shader);
             text = entry.code.empty() ? "<no files>" : entry.code.front().Text;
             return false;
         }
         catch (const std::bad_alloc&)
         {
             return true;
         }
     }},
    {"the host's getter",
     [](const D3DShader& shader, std::string& text)
     {
         // An empty map is the answer no shader of the replay has: the listing could not be made.
         const D3DShader::CodeMap& code = shader.Code();
         if (code.empty())
             return true;
         const auto found = code.find(ShaderCodeLanguage::Dxbc);
         text = found == code.end() || found->second.empty() ? "<no files>" : found->second.front().Text;
         return false;
     }},
};

// Two shaders under a budget of one listing: the first one's listing is released once the second is made,
// so every ask of the first makes it again.
TEST(ListingsWithoutMemory, AListingNotMadeAgainIsAFailureAndTheNextAskMakesIt)
{
    for (const Ask& ask : kAsks)
    {
        SCOPED_TRACE(ask.name);
        vastel::FrameDataLoader loader;
        vastel::APICallStateBuilder builder(&loader, nullptr);
        builder.LimitListings(1);
        const std::string first = statebuilder_test::NestedLoopsShader(480, 1);
        const std::string expected = Listing(first);
        ASSERT_GT(expected.size(), 2 * kLarge);
        const D3DShader* shader = vastel::Handlers::GetOrCreateShader(builder, 0x40, 8, first);
        ASSERT_TRUE(shader);
        ASSERT_TRUE(vastel::Handlers::GetOrCreateShader(builder, 0x41, 8,
                                                        statebuilder_test::NestedLoopsShader(480, 2)));

        // Asked twice while memory is out: each ask fails, and neither keeps an empty listing.
        for (int n = 0; n < 2; ++n)
        {
            std::string text;
            EXPECT_TRUE(WithoutLargeAllocations([&] { return ask.failed(*shader, text); }))
                << "answered " << text.size() << " bytes";
        }
        std::string text;
        ASSERT_FALSE(ask.failed(*shader, text));
        EXPECT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected);
    }
}

// Both shader queries on the triangle's draw, while no allocation succeeds and once memory is back.
template <typename Record>
void ExpectQuerySaysMemoryRanOut(vastel::ErgShadersResult (*query)(const std::shared_ptr<vastel::IAPIRegion>&,
                                                                   std::vector<Record>&))
{
    vastel::DXFrameFile frame(nullptr);
    ASSERT_EQ(frame.Open(VASTEL_TRIANGLE_CAPTURE, true, false), vastel::kFrameOk);
    const std::shared_ptr<vastel::IAPIRegion> draw = frame.GetAPIRegions(vastel::kRegionErg).at(2);
    std::vector<Record> out;
    EXPECT_EQ(WithoutAllocations(1, [&] { return query(draw, out); }), vastel::kErgShadersOutOfMemory);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(query(draw, out), vastel::kErgShadersOk);
    EXPECT_EQ(out.size(), 2u);
}

TEST(ShaderQueriesWithoutMemory, SaySoAndAnswerOnceMemoryIsBack)
{
    ExpectQuerySaysMemoryRanOut(vastel::ShadersAtErg);
    ExpectQuerySaysMemoryRanOut(vastel::ShaderSummariesAtErg);
}

} // namespace
