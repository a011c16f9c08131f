// Debug information of DXBC bytecode: the program database part, its multi-stream file and what it yields.
#include <gtest/gtest.h>

#include <functional>

#include "MsfWriter.h"
#include "TestSupport.h"
#include "shadertools/MsfFile.h"

using namespace vastel::shadertools;
using namespace shadertools_test;

namespace
{

using Environment = std::vector<std::pair<std::string, std::string>>;

// Builds small program databases in memory, damages some of them, and checks what the reader
// recovers. Database assembles the streams, lets a test change them, and has WriteMsf lay them out
// as a block file; ReadProgramDatabase then turns the bytes back into sources, entry point,
// defines and flags. Damage to the file's own structure must give the empty result, while damage
// inside one stream must cost only what that stream describes. Stream numbers tie the pieces
// together, so the named table, the module record and the order of the list in Write have to
// agree.
std::vector<uint8_t> Text(const std::string& s)
{
    return {s.begin(), s.end()};
}

const std::string kMainText = "#include \"inc/a.hlsli\"\nfloat4 PSMain() : SV_Target { return A; }\n";
const std::string kAText = "static const float4 A = 1;\n#include \"sub/b.hlsli\"\n";
const std::string kBText = std::string(1300, 'b'); // spans three blocks of 512 bytes

// The src path differs in case from the name in the stream table, so finding the main file depends
// on a comparison that ignores case. The flags 0x00008001 are 0x8000 and 0x1 together.
const Environment kEnvironment = {{"cwd", "C:\\src"},          {"src", "C:\\src\\Shader.hlsl"},
                                  {"hlslEntry", "PSMain"},     {"hlslTarget", "ps_5_0"},
                                  {"hlslFlags", "0x00008001"}, {"hlslDefines", "/DFOO=1 /DBAR"}};

// The streams of a compiled shader's database: the information stream names the source streams (the
// main file's entry first, though its stream comes after an include's), the module list points at the
// module's symbols, which hold the environment record.
struct Database
{
    // The numbers are positions in the list that Write builds: 6, 7 and 8 are the source texts and
    // 9 is an empty stream. /LinkInfo lacks the source prefix and so must not show up among the
    // sources.
    std::vector<std::pair<std::string, uint32_t>> named = {{"/src/files/c:\\src\\shader.hlsl", 7},
                                                           {"/LinkInfo", 9},
                                                           {"/src/files/c:\\src\\inc\\a.hlsli", 6},
                                                           {"/src/files/c:\\src\\inc\\sub\\b.hlsli", 8}};
    Environment environment = kEnvironment;
    // Changes the streams before they are laid out, so the block file around a damaged stream is
    // still well formed. Damage to the file structure itself is done on the finished image
    // instead.
    std::function<void(std::vector<std::vector<uint8_t>>&)> mutate;

    MsfImage Write() const
    {
        // Built ahead of the list because the module record in stream 3 needs the byte length of
        // the symbols as well as their stream number, 5.
        const std::vector<uint8_t> symbols = SymbolStream(environment);
        std::vector<std::vector<uint8_t>> streams = {{},           InfoStream(named),
                                                     {},           DbiStream(5, uint32_t(symbols.size())),
                                                     {},           symbols,
                                                     Text(kAText), Text(kMainText),
                                                     Text(kBText), {}};
        if (mutate)
            mutate(streams);
        return WriteMsf(streams);
    }
};

// The empty result is the reader's answer to failure: no sources, no entry point, no defines and
// zero flags.
void ExpectEmpty(const ShaderDebugInfo& info)
{
    EXPECT_TRUE(info.sources.empty());
    EXPECT_TRUE(info.entryPoint.empty());
    EXPECT_TRUE(info.defines.empty());
    EXPECT_EQ(info.flags, 0u);
}

// The main file comes first under its bare name; the others lose the directory they share,
// c:\src\inc\, which leaves a.hlsli and sub\b.hlsli. A failed ASSERT here ends this helper only,
// and the calling test goes on.
void ExpectFullSources(const ShaderDebugInfo& info)
{
    ASSERT_EQ(info.sources.size(), 3u);
    EXPECT_EQ(info.sources[0].FileName, "shader.hlsl");
    EXPECT_EQ(info.sources[0].Text, kMainText);
    EXPECT_EQ(info.sources[1].FileName, "a.hlsli");
    EXPECT_EQ(info.sources[1].Text, kAText);
    EXPECT_EQ(info.sources[2].FileName, "sub\\b.hlsli");
    EXPECT_EQ(info.sources[2].Text, kBText);
}

TEST(DebugDatabase, AShadersDatabaseGivesItsSourcesEntryPointDefinesAndFlags)
{
    const ShaderDebugInfo info = ReadProgramDatabase(Database().Write().bytes);
    ExpectFullSources(info);
    EXPECT_EQ(info.entryPoint, "PSMain");
    ASSERT_EQ(info.defines.size(), 2u);
    EXPECT_EQ(info.defines[0].Name, "FOO");
    EXPECT_EQ(info.defines[0].Definition, "1");
    EXPECT_EQ(info.defines[1].Name, "BAR");
    EXPECT_EQ(info.defines[1].Definition, "");
    EXPECT_EQ(info.flags, 0x8001u);
}

TEST(DebugDatabase, FlagsComeFromTheFlagsValueElseFromTheArguments)
{
    // The flags value may be hexadecimal with 0x or decimal: "2049" is 0x801. Text that is no
    // number, such as 0xZZ, falls through to the arguments, where /Gis gives 0x2000. With neither
    // usable the flags are 0.
    const struct
    {
        Environment environment;
        uint32_t flags;
    } cases[] = {
        {{{"hlslFlags", "0x00200005"}}, 0x200005},
        {{{"hlslFlags", "2049"}}, 2049},
        {{{"hlslArguments", "/Zi /O3 /all_resources_bound"}}, 0x208001},
        {{{"hlslFlags", "0xZZ"}, {"hlslArguments", "/Gis"}}, 0x2000},
        {{{"hlslFlags", ""}}, 0},
        {{}, 0},
    };
    for (const auto& c : cases)
    {
        Database db;
        db.environment = c.environment;
        const ShaderDebugInfo info = ReadProgramDatabase(db.Write().bytes);
        EXPECT_EQ(info.flags, c.flags) << (c.environment.empty() ? "" : c.environment[0].second);
        // The sources do not depend on the environment, so all three are there even when it is
        // empty.
        EXPECT_EQ(info.sources.size(), 3u);
    }
}

TEST(DebugDatabase, AHostileFileGivesTheEmptyResult)
{
    // Must match the number of streams Write lists, since the first block index in the directory
    // follows the stream count and one size per stream.
    const size_t streams = 10;
    // Each case overwrites one field of a finished image. In the superblock the block size is at
    // byte 32, the directory's byte count at 44 and the block map's index at 52. The directory
    // starts with the stream count, then the sizes, then the block indexes, so stream 8's size is
    // at 4 + 4 * 8 = 36 bytes into it.
    const struct
    {
        const char* what;
        std::function<void(MsfImage&)> spoil;
    } cases[] = {
        {"magic", [](MsfImage& m) { m.bytes[3] = 'X'; }},
        {"block size", [](MsfImage& m) { PutU32(m.bytes, 32, 300); }},
        {"block map past the file", [](MsfImage& m) { PutU32(m.bytes, 52, 100000); }},
        {"directory larger than one block of block indexes",
         [](MsfImage& m) { PutU32(m.bytes, 44, 0xFFFFFFF0); }},
        {"directory block past the file",
         [](MsfImage& m)
         {
             // The block map holds the indexes of the directory's own blocks, so its first entry
             // is reached through the index at byte 52 times the block size.
             uint32_t map;
             std::memcpy(&map, m.bytes.data() + 52, 4);
             PutU32(m.bytes, size_t(map) * m.blockSize, 99999);
         }},
        {"stream count beyond the directory",
         [](MsfImage& m) { PutU32(m.bytes, m.directoryAt, 0x40000000); }},
        {"stream needing more blocks than the file has",
         [&](MsfImage& m) { PutU32(m.bytes, m.directoryAt + 4 + 4 * 8, 0x7FFFFFFF); }},
        {"stream block past the file",
         [&](MsfImage& m) { PutU32(m.bytes, m.directoryAt + 4 + 4 * streams, 0xFFFFFFF0); }},
        {"superblock claims more blocks than there are, cut file",
         [](MsfImage& m) { m.bytes.resize(m.bytes.size() / 2); }},
        {"shorter than a superblock", [](MsfImage& m) { m.bytes.resize(40); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh image for each case, so that one case's damage does not carry over into the
        // next.
        MsfImage image = Database().Write();
        c.spoil(image);
        ExpectEmpty(ReadProgramDatabase(image.bytes));
    }
}

TEST(DebugDatabase, ABrokenPartLosesOnlyWhatItHolds)
{
    // The two flags say what must survive. Stream 1 yields the sources, while streams 3 and 5 lead
    // to the environment, and neither side may take the other down with it.
    const struct
    {
        const char* what;
        std::function<void(std::vector<std::vector<uint8_t>>&)> mutate;
        bool sources;
        bool environment;
    } cases[] = {
        {"information stream cut after its header", [](auto& s) { s[1].resize(30); }, false, true},
        {"stream name past the names",
         [](auto& s)
         {
             // The first pair's key sits after the header, the names, size, capacity and bit vectors.
             uint32_t names;
             // Byte 28 of the information stream holds the length of the names, which start at
             // byte 32. Five words follow them: size, capacity, the present vector's count and its
             // one word, and the deleted vector's count. The first pair comes next, a name offset
             // and then a stream number 4 bytes later.
             std::memcpy(&names, s[1].data() + 28, 4);
             PutU32(s[1], 32 + names + 4 * 5, 0x10000);
         },
         false, true},
        {"source stream past the directory",
         [](auto& s)
         {
             uint32_t names;
             std::memcpy(&names, s[1].data() + 28, 4);
             PutU32(s[1], 32 + names + 4 * 5 + 4, 99);
         },
         false, true},
        {"module list larger than its stream", [](auto& s) { PutU32(s[3], 24, 0x7FFFFFF0); }, true, false},
        {"no module list", [](auto& s) { s[3].resize(20); }, true, false},
        {"environment record longer than the symbols", [](auto& s) { s[5][12] = 0xFF, s[5][13] = 0x7F; },
         true, false},
        {"module symbols in a stream past the directory", [](auto& s) { s[3][64 + 34] = 77; }, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Database db;
        db.mutate = c.mutate;
        const ShaderDebugInfo info = ReadProgramDatabase(db.Write().bytes);
        if (c.sources && c.environment)
            ExpectFullSources(info);
        else if (c.sources)
        {
            // Without the environment the main file is unknown: the sources keep their stored order.
            ASSERT_EQ(info.sources.size(), 3u);
            EXPECT_EQ(info.sources[0].FileName, "a.hlsli");
            EXPECT_EQ(info.sources[1].FileName, "shader.hlsl");
            EXPECT_EQ(info.sources[2].FileName, "inc\\sub\\b.hlsli");
        }
        else
            EXPECT_TRUE(info.sources.empty());
        // Entry point, flags and defines all come from the one environment record, so they are
        // present or absent together.
        EXPECT_EQ(info.entryPoint, c.environment ? "PSMain" : "");
        EXPECT_EQ(info.flags, c.environment ? 0x8001u : 0u);
        EXPECT_EQ(info.defines.size(), c.environment ? 2u : 0u);
    }
}

TEST(DebugDatabase, StreamsAreGatheredFromTheirBlocks)
{
    for (const uint32_t blockSize : {512u, 4096u})
    {
        SCOPED_TRACE(blockSize);
        // Two full blocks and 7 bytes more, so the last block is used in part and its padding must
        // not be returned.
        std::vector<uint8_t> big(blockSize * 2 + 7);
        // The i / 251 term keeps the pattern from repeating every 256 bytes. Without it blocks of
        // 512 or 4096 bytes would be alike, and a reader that mixed up their order would still
        // pass.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = uint8_t(i * 7 + i / 251);
        // The last argument gives the sizes written to the directory. 0xFFFFFFFF marks stream 3 as
        // nil, although it was handed some text.
        const MsfImage image = WriteMsf({Text("one"), {}, big, Text("nil")}, blockSize,
                                        {3, 0, uint32_t(big.size()), 0xFFFFFFFF});
        MsfFile file;
        ASSERT_TRUE(MsfFile::Parse(image.bytes, file));
        ASSERT_EQ(file.StreamCount(), 4u);
        // Starts with a byte in it and is reused for every read, so a read that appended to old
        // content or left it in place would fail the comparisons.
        std::vector<uint8_t> out = {1};
        EXPECT_TRUE(file.ReadStream(0, out));
        EXPECT_EQ(out, Text("one"));
        EXPECT_TRUE(file.ReadStream(1, out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(file.ReadStream(2, out));
        EXPECT_EQ(out, big);
        EXPECT_TRUE(file.ReadStream(3, out)); // a nil stream reads as empty
        EXPECT_TRUE(out.empty());
        // Stream numbers run from 0 to 3, so the count itself is the first number out of range.
        EXPECT_FALSE(file.ReadStream(4, out));
    }
}

// One stream may be named many times: by the named-stream table as source files, by every module record as
// its symbols, and the table's entries may share one name. Each stream is read once; what the names and
// sources copy out is held to 8 times what holds them plus 4 KiB, the sources past it left out, a table
// whose names pass it refused, and a symbol stream named again adds no records.
TEST(DebugDatabase, StreamsAndNamesUsedManyTimesYieldWithinTheDatabasesBudget)
{
    // 64 KiB, so 64 copies would come to 4 MiB, far past the budget that a database holding this
    // text once allows.
    const std::string text(65536, 's');
    // 64 module records, every one naming the symbols in stream 5.
    const auto sharedSymbols = [](std::vector<std::vector<uint8_t>>& s)
    {
        // Copied out first, because growing s[3] may move its storage and would leave iterators
        // into it dangling. The module list starts after the 64-byte header.
        const std::vector<uint8_t> module(s[3].begin() + 64, s[3].end());
        for (int i = 1; i < 64; ++i)
            s[3].insert(s[3].end(), module.begin(), module.end());
        // The header's byte 24 holds the size of the module list; without the new size the added
        // records would lie outside the list.
        PutU32(s[3], 24, uint32_t(module.size() * 64));
    };
    std::vector<std::pair<std::string, uint32_t>> copies = {{"/src/files/c:\\src\\shader.hlsl", 7}};
    for (int i = 0; i < 64; ++i)
        copies.emplace_back("/src/files/c:\\src\\copy" + std::to_string(i) + ".hlsl", 8);
    // The first name alone is over 64 KiB. The mutation below points all 65 entries at it, which
    // would copy out more than 4 MiB of names.
    std::vector<std::pair<std::string, uint32_t>> longName = {{"/src/files/" + std::string(65536, 'n'), 8}};
    for (int i = 0; i < 64; ++i)
        longName.emplace_back("/src/files/" + std::to_string(i), 8);
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, uint32_t>> named;
        std::function<void(std::vector<std::vector<uint8_t>>&)> mutate;
        bool sources;
    } cases[] = {
        {"one source stream named 64 times", copies,
         [&](auto& s)
         {
             s[8] = Text(text);
             sharedSymbols(s);
         },
         true},
        {"65 entries sharing one long name", longName,
         [&](auto& s)
         {
             // Every entry's key points at the first name; the pairs follow three words of present bits.
             uint32_t names;
             std::memcpy(&names, s[1].data() + 28, 4);
             // Offset 0 is the start of the names. 65 entries need 65 present bits, hence three
             // words in place of one and seven words ahead of the pairs. Each pair takes 8 bytes,
             // and only its key is changed.
             for (size_t e = 0; e < 65; ++e)
                 PutU32(s[1], 32 + names + 4 * 7 + 8 * e, 0);
             sharedSymbols(s);
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Database db;
        db.named = c.named;
        db.mutate = c.mutate;
        const MsfImage image = db.Write();

        const ShaderDebugInfo info = ReadProgramDatabase(image.bytes);
        size_t yielded = 0;
        for (const Shader::SourceFile& source : info.sources)
            yielded += source.Text.size() + source.FileName.size();
        // Measured against the whole file, which is at least as large as the streams the budget is
        // counted from.
        EXPECT_LE(yielded, image.bytes.size() * 8 + 4096);
        // Both tables name 65 source files, so fewer than 65 shows that something was left out.
        EXPECT_LT(info.sources.size(), 65u);
        if (c.sources)
        {
            ASSERT_GE(info.sources.size(), 2u);
            EXPECT_EQ(info.sources[0].Text, kMainText);
            // A source is either taken whole or left out; none is cut short to fit the budget.
            for (size_t i = 1; i < info.sources.size(); ++i)
                EXPECT_EQ(info.sources[i].Text, text);
        }
        else
            EXPECT_TRUE(info.sources.empty());
        EXPECT_EQ(info.entryPoint, "PSMain");
        EXPECT_EQ(info.flags, 0x8001u);

        MsfFile file;
        ASSERT_TRUE(MsfFile::Parse(image.bytes, file));
        Environment environment;
        ASSERT_TRUE(ReadEnvironment(file, environment));
        // All 64 module records lead to the same symbols, yet the list equals the one written,
        // with no pair repeated.
        EXPECT_EQ(environment, kEnvironment);
        // Two requests for one stream must give the same object, so its blocks are gathered once
        // however often it is named.
        EXPECT_EQ(file.SharedStream(8).get(), file.SharedStream(8).get());
    }
}

TEST(DebugDatabase, ShaderToolsReadTheDatabasePartOfDxbcBytecodeThroughTheCompiler)
{
    const std::vector<uint8_t> pdb = Database().Write().bytes;
    const std::vector<uint8_t> dxbc = ContainerWithParts({{"SPDB", pdb}});
    {
        FakeLoader loader;
        loader.modules["d3dcompiler_47.dll"] = SHADERTOOLS_STANDIN_PATH;
        ShaderTools tools(loader.Fn());
        const ShaderDebugInfo info = tools.ReadDebugInfo(dxbc.data(), dxbc.size());
        ExpectFullSources(info);
        EXPECT_EQ(info.entryPoint, "PSMain");
        EXPECT_EQ(info.flags, 0x8001u);
        ExpectEmpty(tools.ReadDebugInfo(dxbc.data(), 0));
        ExpectEmpty(tools.ReadDebugInfo(dxbc.data(), dxbc.size() - 1)); // the part no longer fits
        // DXIL bytecode's debug data needs the DirectX shader compiler, which is not loaded, even where
        // the container also has a database part.
        const std::vector<uint8_t> dxil = ContainerWithParts({{"DXIL", {}}, {"SPDB", pdb}});
        ExpectEmpty(tools.ReadDebugInfo(dxil.data(), dxil.size()));
        // A container that reads well but has no SPDB part gives the same empty result as a
        // damaged one.
        const std::vector<uint8_t> withoutDatabase = ContainerWithParts({{"SHEX", {}}});
        ExpectEmpty(tools.ReadDebugInfo(withoutDatabase.data(), withoutDatabase.size()));
    }
    {
        // Without the D3D compiler nothing hands out the part.
        FakeLoader loader;
        ShaderTools tools(loader.Fn());
        ExpectEmpty(tools.ReadDebugInfo(dxbc.data(), dxbc.size()));
    }
}

} // namespace
