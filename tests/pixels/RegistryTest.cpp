// Registry: counts per namespace, lookups of unknown keys, first-writer-wins, concurrent first lookup.
#include <algorithm>
#include <atomic>
#include <thread>

#include "PixelTestUtil.h"
#include "pixels/PixelFormatBase.h"
#include "pixels/PixelFormatRegistry.h"
#include "pixels/SimplePixelFormat.h"
#include "pixels/PixelStructures.h"

using namespace pixeltest;

namespace
{

// Checks the table that maps format keys to format objects: that two threads racing for the first
// lookup see the same complete table, how many keys each namespace holds, and what lookups of
// unknown or already taken keys return. A key carries its namespace beside the format number, and
// the counting tests sort the entries by it. The remaining tests compare names, flags, pixel types
// and channel masks of chosen entries with expected rows.
TEST(PixelFormatRegistry, ConcurrentFirstLookupSeesOneCompleteRegistry)
{
    // Run first in its own process (one test per process under ctest): both threads race the fill.
    std::atomic<bool> go{false};
    const Qor::PixelFormat* seen[2] = {};
    size_t sizes[2] = {};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread(
            [&, i]
            {
                // Both threads spin until the flag is set, so that neither gets a head start from
                // being created first.
                while (!go.load())
                {
                }
                seen[i] = Qor::FindPixelFormatForDxgi(10);
                // Taken right after the lookup: a thread that got in while the table was still
                // being filled could see a smaller size than the other.
                sizes[i] = Qor::RegisteredPixelFormats().size();
            });
    go = true;
    // The results are plain arrays, so they may be read only after both joins. Each thread writes
    // its own index.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_STREQ(seen[0]->Name(), "R16G16B16A16_FLOAT");
    EXPECT_EQ(sizes[0], sizes[1]);
}

TEST(PixelFormatRegistry, HoldsEveryUncompressedKeyOfTheTables)
{
    // Writable formats and the two-plane format are the uncompressed rows; block formats are not writable.
    size_t internal = 0, client = 0, glInternal = 0, dxgi = 0, vulkan = 0;
    for (const auto& [key, format] : Qor::RegisteredPixelFormats())
    {
        ASSERT_EQ(format->Key(), key);
        // Skips the block formats. The two-plane format is not writable either and needs its own
        // condition to be counted.
        if (!format->IsWritable() && format->PlaneCount() != 2)
            continue;
        switch (Qor::FormatKeyNamespace(key))
        {
        case 0:
            ++internal;
            break;
        case 1:
            ++client;
            break;
        case 2:
            ++glInternal;
            break;
        case 3:
            ++dxgi;
            break;
        case 4:
            ++vulkan;
            break;
        default:
            // A key from any other namespace fails the test instead of going uncounted.
            ADD_FAILURE() << std::hex << key;
        }
    }
    EXPECT_EQ(internal, 7u);
    EXPECT_EQ(client, 93u);
    EXPECT_EQ(glInternal, 96u);
    EXPECT_EQ(dxgi, 78u);
    EXPECT_EQ(vulkan, 130u);
    // The lookup never returns null, so a missing number shows up as a key mismatch and not as a
    // crash.
    for (uint32_t v = 1; v <= 130; ++v)
        EXPECT_EQ(Qor::FindPixelFormat(Vk(v))->Key(), Vk(v)) << v;
}

TEST(PixelFormatRegistry, HoldsFiveHundredFortyKeysWithTheBlockFormats)
{
    size_t perNamespace[5] = {};
    // The clamp keeps the index inside the array. An entry from a namespace above 4 would land in
    // the last slot and upset its count.
    for (const auto& entry : Qor::RegisteredPixelFormats())
        ++perNamespace[std::min<uint64_t>(Qor::FormatKeyNamespace(entry.first), 4)];
    EXPECT_EQ(Qor::RegisteredPixelFormats().size(), 540u);
    // The five counts add up to 540. Compared with the test above, the block formats account for
    // the difference: 60 in namespace 2, 22 in namespace 3 and 54 in namespace 4.
    EXPECT_EQ(perNamespace[0], 7u);
    EXPECT_EQ(perNamespace[1], 93u);
    EXPECT_EQ(perNamespace[2], 156u);
    EXPECT_EQ(perNamespace[3], 100u);
    EXPECT_EQ(perNamespace[4], 184u);
    // These 99 keys and number 115 make up the 100 entries of namespace 3.
    for (uint32_t v = 1; v <= 99; ++v)
        EXPECT_EQ(Qor::FindPixelFormatForDxgi(v)->Key(), Dxgi(v)) << v;
}

TEST(PixelFormatRegistry, UnknownKeysGiveUndefined)
{
    // Unknown keys return this very object, so callers can compare pointers to detect a failed
    // lookup.
    const Qor::PixelFormat* undefined = Qor::FindPixelFormat(0);
    EXPECT_STREQ(undefined->Name(), "UNDEFINED");
    EXPECT_EQ(undefined->Key(), 0u);
    for (uint32_t v : {0u, 100u, 107u, 114u, 116u, 0xFFFFFFFFu})
        EXPECT_EQ(Qor::FindPixelFormatForDxgi(v), undefined) << v;
    // The last key lies in namespace 5, which has no entries at all.
    for (Qor::FormatKey key :
         {GlInternal(0x8C46), Vk(0), GlClient(0x1401, 0x1801), Qor::FormatKey(0x0500000000000001)})
        EXPECT_EQ(Qor::FindPixelFormat(key), undefined) << std::hex << key;
    // Never sign-extended.
    static_assert(Qor::MakeDxgiFormatKey(0xFFFFFFFFu) == 0x03000000FFFFFFFFull);
}

TEST(PixelFormatRegistry, InternalFormatsOwnNamespaceZero)
{
    // The position in the list is the key, since keys in namespace 0 are the bare numbers 0 to 6.
    const char* names[] = {"UNDEFINED", "R8G8B8A8_UNORM", "B8G8R8A8_UNORM", "R32G32B32A32_FLOAT",
                           "R32_UINT",  "R16_UINT",       "R8_UINT"};
    for (Qor::FormatKey key = 0; key < 7; ++key)
    {
        const Qor::PixelFormat* f = Qor::FindPixelFormat(key);
        EXPECT_EQ(f->Key(), key);
        EXPECT_STREQ(f->Name(), names[key]);
        EXPECT_TRUE(f->IsWritable());
        EXPECT_FALSE(f->IsSrgb() || f->IsInteger() || f->IsTypeless());
        // An internal format is its own internal format, so following the link again changes
        // nothing.
        EXPECT_EQ(f->InternalFormat(), f);
    }
    EXPECT_EQ(Qor::InternalR32G32B32A32FloatFormat(), Qor::FindPixelFormat(3));
    // The names and layouts match, but each namespace has its own object for the format.
    EXPECT_NE(Qor::FindPixelFormat(1), Qor::FindPixelFormatForDxgi(28));
}

TEST(PixelFormatRegistry, LaterFormatWithTakenKeyStaysOutside)
{
    // Looked up before the second object is created, so the key is already taken by then.
    const Qor::PixelFormat* before = Qor::FindPixelFormatForDxgi(28);
    // The key is a template argument, which lets this object claim key 28 with a different pixel
    // structure. Being static, it stays alive until the process ends.
    static const Qor::PixelFormatCommon<Qor::MakeDxgiFormatKey(28), 0,
                                        Qor::SimplePixelFormatBase<Qor::R8UintPixel>>
        impostor("IMPOSTOR");
    EXPECT_EQ(Qor::FindPixelFormatForDxgi(28), before);
    // Losing the slot does not change the object: it still reports the key it was built with.
    EXPECT_EQ(impostor.Key(), Qor::MakeDxgiFormatKey(28));
}

struct FlagCase
{
    Qor::FormatKey key;
    const char* name;
    bool srgb, integer, typeless;
};

TEST(PixelFormatRegistry, FlagsAndNamesOfRows)
{
    // The flags do not follow from the name. Dxgi(90) is called TYPELESS but has no flag set,
    // Dxgi(47) has TYPELESS in its name but counts as integer, and the scaled format Vk(11) is an
    // integer one too.
    const FlagCase cases[] = {
        {Dxgi(10), "R16G16B16A16_FLOAT", false, false, false},
        {Dxgi(29), "R8G8B8A8_UNORM_SRGB", true, false, false},
        {Dxgi(30), "R8G8B8A8_UINT", false, true, false},
        {Dxgi(27), "R8G8B8A8_TYPELESS", false, false, true},
        {Dxgi(90), "B8G8R8A8_TYPELESS", false, false, false},
        {Dxgi(46), "R24_UNORM_X8_TYPELESS", false, false, true},
        {Dxgi(47), "X24_TYPELESS_G8_UINT", false, true, false},
        {Dxgi(115), "B4G4R4A4_UNORM", false, false, false},
        {Vk(11), "R8_USCALED", false, true, false},
        {Vk(43), "R8G8B8A8_SRGB", true, false, false},
        {Vk(128), "D16_UNORM_S8_UINT", false, true, false},
        {Vk(130), "D32_SFLOAT_S8_UINT", false, true, false},
        {GlInternal(0x8058), "RGBA8", false, false, false},
        {GlInternal(0x8D8E), "RGBA8I", false, true, false},
        {GlInternal(0x8C45), "SLUMINANCE8_ALPHA8", true, false, false},
        {GlInternal(0x1405), "UNSIGNED_INT", false, true, false},
        {GlClient(0x1401, 0x1908), "UNSIGNED_BYTE", false, false, false},
        {GlClient(0x1401, 0x8D99), "UNSIGNED_BYTE", false, true, false},
        {GlClient(0x84FA, 0x84F9), "UNSIGNED_INT_24_8", false, true, false},
    };
    for (const FlagCase& c : cases)
    {
        const Qor::PixelFormat* f = Format(c.key);
        EXPECT_STREQ(f->Name(), c.name);
        EXPECT_EQ(f->IsSrgb(), c.srgb) << c.name;
        EXPECT_EQ(f->IsInteger(), c.integer) << c.name;
        EXPECT_EQ(f->IsTypeless(), c.typeless) << c.name;
    }
    // Formats that differ only in how values are interpreted share a pixel structure, as the plain
    // and sRGB variants 87 and 91 do.
    EXPECT_EQ(Format(Dxgi(87))->PixelType(), typeid(Qor::B8G8R8A8UintPixel));
    EXPECT_EQ(Format(Dxgi(91))->PixelType(), typeid(Qor::B8G8R8A8UintPixel));
    EXPECT_EQ(Format(Dxgi(85))->PixelType(), typeid(Qor::G5B6R5UintPixel));
    EXPECT_EQ(Format(GlClient(0x1401, 0x1908))->PixelType(), typeid(Qor::R8G8B8A8UintPixel));
    // The two keys have the same type and differ only in the format part. The masks show the
    // difference: 0x100 is channel 8 alone, 0x110 adds channel 4, the alpha.
    EXPECT_NE(Format(GlClient(0x1400, 0x1909)), Format(GlClient(0x1400, 0x190A)));
    EXPECT_EQ(Format(GlClient(0x1400, 0x1909))->ChannelMask(), 0x100u);
    EXPECT_EQ(Format(GlClient(0x1400, 0x190A))->ChannelMask(), 0x110u);
}

} // namespace
