// Writes small program databases for the debug-information tests: a multi-stream file block by block,
// its information stream with named streams, a module list and a module's environment record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace shadertools_test
{

struct MsfImage
{
    std::vector<uint8_t> bytes;
    uint32_t blockSize = 0;
    size_t directoryAt = 0;             // byte offset of the stream directory
    std::vector<uint32_t> firstBlockOf; // per stream
};

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
inline void AppendU32(std::vector<uint8_t>& b, uint32_t v)
{
    b.resize(b.size() + 4);
    PutU32(b, b.size() - 4, v);
}
inline void AppendU16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void AppendString(std::vector<uint8_t>& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// Block 0 the superblock, blocks 1 and 2 the free-block maps, then every stream's blocks in order, the
// directory's blocks and last the block holding the directory's block list. A size of 0xFFFFFFFF writes
// a nil stream.
inline MsfImage WriteMsf(const std::vector<std::vector<uint8_t>>& streams, uint32_t blockSize = 512,
                         const std::vector<uint32_t>& sizes = {})
{
    MsfImage image;
    image.blockSize = blockSize;
    const auto blocksFor = [&](size_t n) { return uint32_t((n + blockSize - 1) / blockSize); };
    std::vector<std::vector<uint8_t>> blocks(3, std::vector<uint8_t>(blockSize, 0));
    std::vector<uint8_t> directory;
    AppendU32(directory, uint32_t(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i)
        AppendU32(directory, i < sizes.size() ? sizes[i] : uint32_t(streams[i].size()));
    for (const std::vector<uint8_t>& s : streams)
    {
        image.firstBlockOf.push_back(uint32_t(blocks.size()));
        for (uint32_t b = 0; b < blocksFor(s.size()); ++b)
        {
            AppendU32(directory, uint32_t(blocks.size()));
            std::vector<uint8_t> block(blockSize, 0);
            const size_t at = size_t(b) * blockSize;
            std::memcpy(block.data(), s.data() + at, std::min<size_t>(blockSize, s.size() - at));
            blocks.push_back(std::move(block));
        }
    }
    std::vector<uint8_t> blockMap(blockSize, 0);
    const uint32_t firstDirectoryBlock = uint32_t(blocks.size());
    for (uint32_t b = 0; b < blocksFor(directory.size()); ++b)
    {
        PutU32(blockMap, b * 4, uint32_t(blocks.size()));
        std::vector<uint8_t> block(blockSize, 0);
        const size_t at = size_t(b) * blockSize;
        std::memcpy(block.data(), directory.data() + at, std::min<size_t>(blockSize, directory.size() - at));
        blocks.push_back(std::move(block));
    }
    const uint32_t blockMapAddr = uint32_t(blocks.size());
    blocks.push_back(blockMap);

    static const char magic[32] = {'M', 'i', 'c',  'r',  'o',  's', 'o', 'f', 't', ' ', 'C',
                                   '/', 'C', '+',  '+',  ' ',  'M', 'S', 'F', ' ', '7', '.',
                                   '0', '0', '\r', '\n', 0x1a, 'D', 'S', 0,   0,   0};
    std::memcpy(blocks[0].data(), magic, 32);
    PutU32(blocks[0], 32, blockSize);
    PutU32(blocks[0], 36, 1);
    PutU32(blocks[0], 40, uint32_t(blocks.size()));
    PutU32(blocks[0], 44, uint32_t(directory.size()));
    PutU32(blocks[0], 52, blockMapAddr);
    for (const std::vector<uint8_t>& b : blocks)
        image.bytes.insert(image.bytes.end(), b.begin(), b.end());
    image.directoryAt = size_t(firstDirectoryBlock) * blockSize;
    return image;
}

// The information stream: version, signature, age, GUID, then the named-stream map.
inline std::vector<uint8_t> InfoStream(const std::vector<std::pair<std::string, uint32_t>>& named)
{
    std::vector<uint8_t> s(28, 0);
    PutU32(s, 0, 20000404);
    PutU32(s, 8, 1);
    std::vector<uint8_t> names;
    std::vector<uint32_t> offsets;
    for (const auto& [name, stream] : named)
    {
        offsets.push_back(uint32_t(names.size()));
        AppendString(names, name);
    }
    AppendU32(s, uint32_t(names.size()));
    s.insert(s.end(), names.begin(), names.end());
    // Buckets 1..n of a table of capacity n + 2 are present; bucket 0 stays empty.
    const uint32_t capacity = uint32_t(named.size()) + 2;
    AppendU32(s, uint32_t(named.size()));
    AppendU32(s, capacity);
    std::vector<uint32_t> present((capacity + 31) / 32, 0);
    for (uint32_t i = 1; i <= named.size(); ++i)
        present[i / 32] |= 1u << (i % 32);
    AppendU32(s, uint32_t(present.size()));
    for (uint32_t w : present)
        AppendU32(s, w);
    AppendU32(s, 0); // no deleted buckets
    for (size_t i = 0; i < named.size(); ++i)
    {
        AppendU32(s, offsets[i]);
        AppendU32(s, named[i].second);
    }
    return s;
}

// The module list: one module whose symbols are in the given stream.
inline std::vector<uint8_t> DbiStream(uint16_t symbolStream, uint32_t symbolBytes)
{
    std::vector<uint8_t> module(64, 0);
    module[34] = uint8_t(symbolStream);
    module[35] = uint8_t(symbolStream >> 8);
    PutU32(module, 36, symbolBytes);
    AppendString(module, "shader.hlsl");
    AppendString(module, "");
    module.resize((module.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> s(64, 0);
    PutU32(s, 0, 0xFFFFFFFF);
    PutU32(s, 24, uint32_t(module.size()));
    s.insert(s.end(), module.begin(), module.end());
    return s;
}

// A module's symbols: the signature, a record of another kind, then the environment record.
inline std::vector<uint8_t> SymbolStream(const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<uint8_t> s;
    AppendU32(s, 4);
    AppendU16(s, 6); // an object-name record the reader passes over
    AppendU16(s, 0x1101);
    AppendU32(s, 0);
    std::vector<uint8_t> body{0}; // flags
    for (const auto& [k, v] : environment)
    {
        AppendString(body, k);
        AppendString(body, v);
    }
    body.push_back(0);
    AppendU16(s, uint16_t(body.size() + 2));
    AppendU16(s, 0x113D);
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// A container of the parts given, in order.
inline std::vector<uint8_t>
ContainerWithParts(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts)
{
    std::vector<uint8_t> c(32, 0);
    std::memcpy(c.data(), "DXBC", 4);
    PutU32(c, 20, 1);
    PutU32(c, 28, uint32_t(parts.size()));
    c.resize(c.size() + 4 * parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        PutU32(c, 32 + 4 * i, uint32_t(c.size()));
        c.insert(c.end(), parts[i].first.begin(), parts[i].first.begin() + 4);
        AppendU32(c, uint32_t(parts[i].second.size()));
        c.insert(c.end(), parts[i].second.begin(), parts[i].second.end());
    }
    PutU32(c, 24, uint32_t(c.size()));
    return c;
}

} // namespace shadertools_test
