// The index of a shader's declared register ranges answers every register as the in-order scan does.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "objects/RegisterRangeIndex.h"

namespace vastel
{
namespace
{

// The order of the parameters differs from that of the struct, so that the ones most cases leave
// alone come last and can be omitted. A count of 0 declares an unbounded range.
ShaderRegisterDescription Declared(uint32_t kind, uint32_t base, uint32_t count, uint32_t space = 0,
                                   uint32_t size = 1, uint8_t first = 0, uint8_t second = 0)
{
    return ShaderRegisterDescription{kind, first, second, base, space, size, count};
}

// Every register class, space and register where an answer may change (each range's ends and their
// neighbours, and the ends of the register numbers), from the states a caller may start from: the scan's
// answer and changes must be the index's.
void ExpectSameAsScan(const std::vector<ShaderRegisterDescription>& ranges)
{
    // Kept in 64 bits so that a range's end can pass the last register without wrapping:
    // 0xFFFFFFF0 + 0x100 is 0x1000000F0.
    std::set<uint64_t> registers = {0, 1, 0xFFFFFFFEull, 0xFFFFFFFFull};
    std::set<uint32_t> spaces = {0, 1};
    for (const ShaderRegisterDescription& range : ranges)
    {
        const uint64_t end = uint64_t(range.BaseRegister) + range.RegisterCount;
        // A range at base 3 with count 1 ends at 4 and adds registers 2 to 5. For base 0, stepping
        // down wraps to a huge unsigned value, which the limit below drops.
        for (uint64_t r : {uint64_t(range.BaseRegister), end})
            for (int64_t d = -1; d <= 1; ++d)
                if (r + d <= 0xFFFFFFFFull)
                    registers.insert(r + d);
        spaces.insert(range.RegisterSpace);
    }
    const RegisterRangeIndex index(ranges);
    // The starting flags and sizes differ so that a match which merges, overwrites or leaves them
    // can be told apart.
    const ShaderRegisterDesc starts[] = {{0, 0, 0, 1},
                                         {ShaderRegisterDesc::kFirstFlag, 0, 0, 3},
                                         {ShaderRegisterDesc::kSecondFlag, 0, 0, 100}};
    for (uint32_t registerClass = 0; registerClass < 4; ++registerClass)
        for (uint32_t space : spaces)
            for (uint64_t r : registers)
                for (ShaderRegisterDesc start : starts)
                {
                    // The class is merged into the start's Bits, keeping the flag already set
                    // there.
                    start.Bits |= registerClass;
                    start.Register = static_cast<uint32_t>(r);
                    start.Space = space;
                    // Match changes the description it works on, so the scan and the index each
                    // get their own copy of the same start.
                    ShaderRegisterDesc scanned = start;
                    ShaderRegisterDesc indexed = start;
                    const bool byScan = scanned.Match(ranges);
                    // A failure returns from this helper only, and the calling test goes on with
                    // its next case or round.
                    ASSERT_EQ(index.Match(indexed), byScan)
                        << "class " << registerClass << " space " << space << " register " << r;
                    // Compared even when nothing matched, so both ways must also agree on what a
                    // miss leaves behind.
                    ASSERT_EQ(indexed.Bits, scanned.Bits) << "register " << r;
                    ASSERT_EQ(indexed.Size, scanned.Size) << "register " << r;
                }
}

TEST(RegisterRangeIndex, AnswersAsTheScanDoes)
{
    const struct
    {
        const char* name;
        std::vector<ShaderRegisterDescription> ranges;
    } cases[] = {
        {"nothing declared", {}},
        {"one register of each kind",
         {Declared(1, 3, 1), Declared(2, 3, 1, 0, 1, 1, 1), Declared(3, 3, 1, 0, 16), Declared(7, 3, 1)}},
        {"kinds no register class has",
         {Declared(4, 0, 0), Declared(5, 0, 8), Declared(6, 2, 4), Declared(0, 0, 0)}},
        {"unbounded ranges", {Declared(1, 10, 0), Declared(3, 0, 0, 0, 4), Declared(1, 0, 0, 0xFFFFFFFF)}},
        {"overlaps: the first declared wins",
         {Declared(3, 0, 8, 0, 2), Declared(3, 4, 8, 0, 9), Declared(3, 2, 1, 0, 30),
          Declared(3, 0, 0, 0, 5)}},
        {"a later range inside an earlier one", {Declared(2, 0, 100), Declared(2, 10, 5, 0, 1, 1, 1)}},
        {"an earlier range inside a later one",
         {Declared(2, 10, 5, 0, 1, 1, 0), Declared(2, 0, 100, 0, 1, 0, 1)}},
        {"the same range twice with other flags",
         {Declared(2, 5, 5, 0, 1, 1, 0), Declared(2, 5, 5, 0, 1, 0, 1)}},
        {"spaces apart",
         {Declared(1, 0, 4, 0), Declared(1, 0, 4, 2), Declared(1, 2, 4, 7), Declared(1, 0, 0, 3)}},
        {"ends past 2^32", {Declared(1, 0xFFFFFFF0, 0x100), Declared(3, 0xFFFFFFFF, 0xFFFFFFFF, 0, 7)}},
        {"touching ranges",
         {Declared(1, 0, 4), Declared(1, 4, 4), Declared(3, 0, 4, 0, 1), Declared(3, 4, 4, 0, 2)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case name traced above is added to a failure, as the helper itself sees just the
        // ranges.
        ExpectSameAsScan(c.ranges);
    }
}

// Many overlapping ranges of every kind, a few spaces and all flags and sizes, drawn from a fixed seed.
TEST(RegisterRangeIndex, AnswersAsTheScanDoesOnDrawnRanges)
{
    // The fixed seed makes a failing round come back when the same build runs again.
    std::mt19937 draw(57);
    // Kind 4 is among the kinds the case table above lists as having no register class.
    const uint32_t kinds[] = {1, 2, 3, 7, 4};
    for (int round = 0; round < 20; ++round)
    {
        std::vector<ShaderRegisterDescription> ranges;
        for (int i = 0; i < 40; ++i)
        {
            // About one range in five is unbounded; the others cover 1 to 12 registers. With 40
            // ranges starting below register 40 in three spaces, many overlap.
            const uint32_t count = draw() % 5 == 0 ? 0 : 1 + draw() % 12;
            ranges.push_back(Declared(kinds[draw() % std::size(kinds)], draw() % 40, count, draw() % 3,
                                      1 + draw() % 4, uint8_t(draw() % 2), uint8_t(draw() % 2)));
        }
        SCOPED_TRACE(round);
        ExpectSameAsScan(ranges);
    }
}

} // namespace
} // namespace vastel
