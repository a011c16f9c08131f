// Construction: the vocabulary declared to the host, stage handles, register classes and list usage state.
#include <set>

#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

using vastel::APICallStateBuilder;

TEST(Vocabulary, ConstructionDeclaresTheTrackersThenTheVocabularyInOrder)
{
    auto host = std::make_shared<RecordingHost>();
    APICallStateBuilder builder(nullptr, host);
    ExpectListing(host->Listing(), "vocabulary.txt");
    // The copy record's two "to" members are separate names; the back-buffer list is bound to the second.
    EXPECT_NE(host->Listing().find("DeclareName(\"to\") -> name"), std::string::npos);
}

TEST(Vocabulary, WithoutAHostNothingIsDeclaredAndReplayStillWorks)
{
    // With a null host there is nobody to declare a name to, so stage handles stay null and no
    // list usage is kept, while the replay itself must still run.
    APICallStateBuilder builder(nullptr, nullptr);
    builder.ReplayFrame();
    EXPECT_EQ(builder.StageHandle(1), nullptr);
    EXPECT_TRUE(builder.ListUsage().empty());
}

TEST(Vocabulary, StageHandlesFallBackToUndefined)
{
    auto host = std::make_shared<RecordingHost>();
    APICallStateBuilder builder(nullptr, host);
    const auto stage = [&](uint32_t type) { return host->Label(builder.StageHandle(type)); };
    const std::string undefined = stage(0);
    // These values have no handle of their own and share the one for 0, whether they lie in a gap
    // between known types (2, 6, 7, 9) or past the last one (12, 1000).
    for (uint32_t type : {2u, 6u, 7u, 9u, 12u, 1000u})
        EXPECT_EQ(stage(type), undefined) << type;
    std::set<std::string> declared;
    for (uint32_t type : {0u, 1u, 3u, 4u, 5u, 8u, 10u, 11u})
        declared.insert(stage(type));
    // Eight different labels show that no known type collapses into the fallback. As 0 is itself
    // the fallback, seven types have their own handle.
    EXPECT_EQ(declared.size(), 8u);
}

TEST(Vocabulary, RegisterClassesAreDeclaredOnFirstUseAndLabelledBySpace)
{
    auto host = std::make_shared<RecordingHost>();
    APICallStateBuilder builder(nullptr, host);
    // Lines up to here come from construction. Cutting them off leaves what the RegisterClassFor
    // calls cause, so the repeated request for class 1 in space 0 shows as one declaration.
    const size_t before = host->lines.size();
    auto* t0 = builder.RegisterClassFor(1, 0);
    EXPECT_EQ(builder.RegisterClassFor(1, 0), t0);
    builder.RegisterClassFor(2, 5);
    builder.RegisterClassFor(9, 0);
    std::string calls;
    for (size_t i = before; i < host->lines.size(); ++i)
        calls += host->lines[i] + "\n";
    const std::string uav =
        ResultLabel(*host, ResultLabel(*host, "DeclareUsageKind(\"UAV\")") + ".WithFlags(");
    // Asked for after the lines were gathered, so this repeated lookup cannot add to them.
    const std::string u5 = host->Label(builder.RegisterClassFor(2, 5));
    EXPECT_EQ(calls, "DeclareRegisterClass(\"t\", " + ResultLabel(*host, "DeclareUsageKind(\"SRV\")") +
                         ") -> " + host->Label(t0) + "\n" + "DeclareRegisterClass(\"u\", " + uav + ") -> " +
                         u5 + "\n" + u5 + ".SetLabel(\"space 5\")\n" +
                         "DeclareRegisterClass(\"INVALID REGISTER\", " +
                         ResultLabel(*host, "DeclareUsageKind(\"INVALID TYPE\")") + ") -> " +
                         host->Label(builder.RegisterClassFor(9, 0)) + "\n");
}

} // namespace
} // namespace statebuilder_test
