// The inspector's usage-graph host keeps each draw's state as pieces that draws seeing the same share: what
// each draw shows stays what its lists held when it was recorded, whatever changed before or after.
#include "UsageGraphHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using inspector::UsageGraphHost;

// A host with one pipeline record whose field "targets" is a list of its own.
struct Recorded
{
    // The host has to be declared first: members are initialised in declaration order, and the
    // kind, names, record and list below are made by calls on it.
    UsageGraphHost host;
    vastel::UsageKind* read = host.DeclareUsageKind("read");
    vastel::UsageName* resources = host.DeclareObjectClass("resource");
    vastel::UsageName* targets = host.DeclareName("targets");
    // Node 0x50 is 80 in decimal, which is why the texts that Shown builds for this record begin
    // with "80".
    vastel::UsageRecord* record = host.CreateRecord(host.CreatePipelineNode(0x50), 0);
    // This is the list the field holds at the start. Once a test puts another list in the field
    // with SetField, this pointer still leads to the old one, and the helpers below go on writing
    // there.
    vastel::UsageList* list = record->FieldList(targets);
    int64_t call = 0;

    Recorded() { host.keepLines = false; }
    void Texture(uint64_t index, uint64_t id, uint64_t firstMip = 0)
    {
        // Adding at an index already in use replaces the usage there: after Texture(0, 7) and
        // Texture(0, 7, 2) the list still counts one usage for that index, now with first mip 2.
        list->AddTextureUsage(index, read, 0, {resources, id}, {0, 0, firstMip, 1, 0, 1});
    }
    void Buffer(uint64_t index, uint64_t id, uint64_t size)
    {
        list->AddBufferUsage(index, read, 0, {resources, id}, {0, 0, size, 0, 0});
    }
    void Draw()
    {
        // Draws are numbered from 0, so the position of a step in a test is also its key in
        // drawStates.
        Qor::ByteView out;
        host.OnCallRecorded(call++, record, out);
    }
    // What a pipeline view shows of a draw's fields.
    std::string Shown(int64_t draw) const
    {
        const auto found = host.drawStates.find(draw);
        if (found == host.drawStates.end())
            return "none";
        std::string text = std::to_string(found->second->pipeline);
        for (const UsageGraphHost::Binding& b : found->second->bindings)
        {
            // The count is the one stored with the usages, not the number of usages printed after
            // it, because a long list keeps fewer usages than it held.
            text += " " + *b.field + ":" + std::to_string(b.kept->count);
            for (const UsageGraphHost::Usage& u : b.kept->usages)
                text += " " + *u.kind + "/" + *u.objectClass + "/" + std::to_string(u.id) +
                        (u.texture ? "/" + *u.format + "/mip" + std::to_string(u.firstMip)
                                   : "/" + std::to_string(u.size)) +
                        (u.backBuffer ? "/back" : "");
        }
        return text;
    }
};

TEST(UsageGraphHost, EachDrawShowsWhatItsListsHeldAndSharesTheStateOfAnEarlierDrawThatSawTheSame)
{
    struct Step
    {
        std::function<void(Recorded&)> before; // what changes before the draw
        std::string shown;
        int sharedWith; // the first draw whose state this draw's is, or -1 when it is the first
    };
    struct Case
    {
        const char* name;
        std::vector<Step> draws;
    };
    const auto nothing = [](Recorded&) {};
    const auto first = [](Recorded& r)
    {
        r.Texture(0, 7);
        r.Buffer(1, 8, 256);
    };
    const std::string both = "80 targets:2 read/resource/7/0x0/mip0 read/resource/8/256";
    const Case cases[] = {
        {"a list unchanged", {{first, both, -1}, {nothing, both, 0}, {nothing, both, 0}}},
        {"a list cleared and made again alike",
         {{first, both, -1},
          {[&](Recorded& r)
           {
               // The same list object is emptied and filled with equal values, so the second draw
               // can share the first state only if the two are matched by content.
               r.list->Clear();
               first(r);
           },
           both, 0}}},
        {"one usage changed",
         {{first, both, -1},
          {[](Recorded& r) { r.Texture(0, 7, 2); },
           "80 targets:2 read/resource/7/0x0/mip2 read/resource/8/256", -1}}},
        {"a usage removed, then put back",
         {{first, both, -1},
          {[](Recorded& r) { r.list->RemoveUsage(0); }, "80 targets:1 read/resource/8/256", -1},
          {[](Recorded& r) { r.Texture(0, 7); }, both, 0}}},
        {"two states in turn",
         {{first, both, -1},
          {[](Recorded& r) { r.Buffer(1, 8, 512); },
           "80 targets:2 read/resource/7/0x0/mip0 read/resource/8/512", -1},
          {[](Recorded& r) { r.Buffer(1, 8, 256); }, both, 0},
          {[](Recorded& r) { r.Buffer(1, 8, 512); },
           "80 targets:2 read/resource/7/0x0/mip0 read/resource/8/512", 1}}},
        // The list did not change, but its texture became a back buffer: the later draw says so, the earlier
        // one still does not.
        {"a back buffer marked written",
         {{first, both, -1},
          {[](Recorded& r) {
               r.host.MarkBackBufferWritten({r.resources, 7});
           },
           "80 targets:2 read/resource/7/0x0/mip0/back read/resource/8/256", -1},
          {nothing, "80 targets:2 read/resource/7/0x0/mip0/back read/resource/8/256", 1}}},
        {"the list of another field set",
         {{first, both, -1},
          {[](Recorded& r)
           {
               // The new list takes the place of the old one in the field, so the draw shows one
               // usage although the old list still holds two.
               vastel::UsageList* other = r.host.CreateNode(0);
               other->AddBufferUsage(0, r.read, 0, {r.resources, 9}, {0, 0, 16, 0, 0});
               r.record->SetField(r.targets, other);
           },
           "80 targets:1 read/resource/9/16", -1}}},
    };
    for (const Case& c : cases)
    {
        // A new host for each case starts the draw numbers at 0 again and leaves no states from
        // the case before to share.
        Recorded r;
        for (size_t d = 0; d < c.draws.size(); ++d)
        {
            c.draws[d].before(r);
            r.Draw();
        }
        // Checking starts after the last draw, so a later change that leaked into an earlier
        // draw's state would show up here.
        for (size_t d = 0; d < c.draws.size(); ++d)
        {
            const Step& step = c.draws[d];
            const auto draw = static_cast<int64_t>(d);
            EXPECT_EQ(r.Shown(draw), step.shown) << c.name << ", draw " << d;
            // Draws with the same number here must share one state, and others must not. For "two
            // states in turn" the numbers are 0, 1, 0, 1, so draws 1 and 3 share while 1 and 2 do
            // not.
            const auto firstAlike = [&](size_t n)
            { return c.draws[n].sharedWith < 0 ? static_cast<int64_t>(n) : c.draws[n].sharedWith; };
            for (size_t earlier = 0; earlier < d; ++earlier)
                EXPECT_EQ(r.host.drawStates.at(draw) == r.host.drawStates.at(static_cast<int64_t>(earlier)),
                          firstAlike(d) == firstAlike(earlier))
                    << c.name << ", draw " << d << " and draw " << earlier;
        }
    }
}

TEST(UsageGraphHost, AListLongerThanAViewShowsKeepsItsFirstUsagesAndItsCount)
{
    Recorded r;
    for (uint64_t i = 0; i < UsageGraphHost::kMaxKeptUsages + 44; ++i)
        r.Buffer(i, 100 + i, 4);
    // This drops id 103, so the ids run 100, 101, 102, 104 and so on. Position 3 then holds 104,
    // and the last kept position, kMaxKeptUsages - 1, holds 100 + kMaxKeptUsages.
    r.list->RemoveUsage(3);
    r.Draw();
    const UsageGraphHost::KeptUsages& kept = *r.host.drawStates.at(0)->bindings.at(0).kept;
    EXPECT_EQ(kept.count, UsageGraphHost::kMaxKeptUsages + 43);
    ASSERT_EQ(kept.usages.size(), UsageGraphHost::kMaxKeptUsages);
    EXPECT_EQ(kept.usages[3].id, 104u);
    EXPECT_EQ(kept.usages.back().id, 100u + UsageGraphHost::kMaxKeptUsages);
}

TEST(UsageGraphHost, ARunThatShowsNoDrawKeepsNone)
{
    Recorded r;
    // The switch is set before the draw, since it decides whether OnCallRecorded stores a state
    // for it.
    r.host.keepDrawStates = false;
    r.Texture(0, 7);
    r.Draw();
    EXPECT_TRUE(r.host.drawStates.empty());
}

} // namespace
