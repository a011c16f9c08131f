// Multi-stream file reading and the program database streams a shader's debug part is made of.
#include "shadertools/MsfFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "runtime/log/Log.h"
#include "shadertools/ShaderTools.h"

namespace vastel::shadertools
{
namespace
{

constexpr char kMagic[32] = {'M', 'i', 'c',  'r',  'o',  's', 'o', 'f', 't', ' ', 'C',
                             '/', 'C', '+',  '+',  ' ',  'M', 'S', 'F', ' ', '7', '.',
                             '0', '0', '\r', '\n', 0x1a, 'D', 'S', 0,   0,   0};
constexpr size_t kSuperBlockSize = 56;
constexpr uint32_t kNilStreamSize = 0xFFFFFFFF;
constexpr uint32_t kInfoStream = 1;
constexpr uint32_t kDbiStream = 3;
constexpr size_t kInfoHeaderSize = 28; // version, signature, age, GUID
constexpr size_t kDbiHeaderSize = 64;
constexpr size_t kModInfoFixedSize = 64;
constexpr uint16_t kNoStream = 0xFFFF;
constexpr uint16_t kEnvironmentRecord = 0x113D;
constexpr const char* kSourcePrefix = "/src/files/";
// Names may share a stream, so what the sources copy out of the database is held to a few times its size,
// as the container's other parts are.
constexpr uint64_t kCopiesPerByte = 8;
constexpr uint64_t kCopySlack = 4096;

// Reads little-endian values and strings from a byte range; every read past the end fails.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t> bytes, size_t at = 0) : m_bytes(bytes), m_at(at) {}

    bool U16(uint16_t& v) { return Read(&v, 2); }
    bool U32(uint32_t& v) { return Read(&v, 4); }
    bool Skip(size_t n)
    {
        if (n > Remaining())
            return false;
        m_at += n;
        return true;
    }
    // A NUL-terminated string; false when no NUL is left before the end.
    bool String(std::string& s)
    {
        if (Remaining() == 0)
            return false;
        const uint8_t* begin = m_bytes.data() + m_at;
        const void* nul = std::memchr(begin, 0, Remaining());
        if (!nul)
            return false;
        const size_t n = static_cast<const uint8_t*>(nul) - begin;
        s.assign(reinterpret_cast<const char*>(begin), n);
        m_at += n + 1;
        return true;
    }
    size_t Remaining() const { return m_at <= m_bytes.size() ? m_bytes.size() - m_at : 0; }
    size_t Offset() const { return m_at; }

private:
    bool Read(void* v, size_t n)
    {
        if (n > Remaining())
            return false;
        std::memcpy(v, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_at;
};

uint64_t BlocksFor(uint64_t size, uint32_t blockSize)
{
    return (size + blockSize - 1) / blockSize;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y)
                                              {
                                                  const auto lower = [](char c)
                                                  { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                                                  return lower(x) == lower(y);
                                              });
}

// A number as the compiler writes it into its environment: hexadecimal after "0x", else decimal.
bool ParseNumber(const std::string& text, uint32_t& value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
    return ec == std::errc() && ptr == end && begin != end;
}

} // namespace

bool MsfFile::Parse(std::span<const uint8_t> bytes, MsfFile& out)
{
    out = {};
    if (bytes.size() < kSuperBlockSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    Reader super(bytes, sizeof kMagic);
    uint32_t blockSize = 0, freeBlockMap = 0, numBlocks = 0, directoryBytes = 0, unknown = 0,
             blockMapAddr = 0;
    super.U32(blockSize);
    super.U32(freeBlockMap);
    super.U32(numBlocks);
    super.U32(directoryBytes);
    super.U32(unknown);
    super.U32(blockMapAddr);
    if (blockSize != 512 && blockSize != 1024 && blockSize != 2048 && blockSize != 4096)
        return false;
    // Only whole blocks inside the bytes exist, whatever the superblock claims.
    const uint32_t blocks = static_cast<uint32_t>(std::min<uint64_t>(numBlocks, bytes.size() / blockSize));
    const auto validBlock = [&](uint32_t index) { return index < blocks; };

    // The directory's block list fills part of one block.
    const uint64_t directoryBlocks = BlocksFor(directoryBytes, blockSize);
    if (directoryBytes < 4 || directoryBlocks * 4 > blockSize || !validBlock(blockMapAddr))
        return false;
    std::vector<uint8_t> directory(directoryBytes);
    const uint8_t* blockMap = bytes.data() + size_t(blockMapAddr) * blockSize;
    for (uint64_t i = 0; i < directoryBlocks; ++i)
    {
        uint32_t block;
        std::memcpy(&block, blockMap + i * 4, 4);
        if (!validBlock(block))
            return false;
        const size_t at = size_t(i) * blockSize;
        const size_t n = std::min<size_t>(blockSize, directoryBytes - at);
        std::memcpy(directory.data() + at, bytes.data() + size_t(block) * blockSize, n);
    }

    Reader dir(directory);
    uint32_t streamCount = 0;
    dir.U32(streamCount);
    if (streamCount > dir.Remaining() / 4)
        return false;
    out.m_streams.resize(streamCount);
    for (Stream& s : out.m_streams)
    {
        dir.U32(s.size);
        if (s.size == kNilStreamSize)
            s.size = 0;
    }
    // Every stream block is distinct in a sound file, so the streams together never need more blocks
    // than the file has: this bounds what reading them allocates.
    uint64_t usedBlocks = 0;
    for (Stream& s : out.m_streams)
    {
        const uint64_t n = BlocksFor(s.size, blockSize);
        usedBlocks += n;
        if (usedBlocks > blocks || n > dir.Remaining() / 4)
            return out = {}, false;
        s.blocks.resize(n);
        for (uint32_t& block : s.blocks)
        {
            dir.U32(block);
            if (!validBlock(block))
                return out = {}, false;
        }
    }
    out.m_bytes = bytes;
    out.m_blockSize = blockSize;
    out.m_gathered.resize(out.m_streams.size());
    return true;
}

bool MsfFile::ReadStream(uint32_t index, std::vector<uint8_t>& out) const
{
    out.clear();
    if (index >= m_streams.size())
        return false;
    const Stream& s = m_streams[index];
    out.resize(s.size);
    for (size_t i = 0; i < s.blocks.size(); ++i)
    {
        const size_t at = i * m_blockSize;
        const size_t n = std::min<size_t>(m_blockSize, s.size - at);
        std::memcpy(out.data() + at, m_bytes.data() + size_t(s.blocks[i]) * m_blockSize, n);
    }
    return true;
}

std::shared_ptr<const std::vector<uint8_t>> MsfFile::SharedStream(uint32_t index) const
{
    if (index >= m_streams.size())
        return nullptr;
    std::shared_ptr<const std::vector<uint8_t>>& gathered = m_gathered[index];
    if (!gathered)
    {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        ReadStream(index, *bytes);
        gathered = std::move(bytes);
    }
    return gathered;
}

bool ReadNamedStreams(const MsfFile& file, std::vector<std::pair<std::string, uint32_t>>& out)
{
    out.clear();
    const auto stream = file.SharedStream(kInfoStream);
    if (!stream)
        return false;
    const std::vector<uint8_t>& info = *stream;
    Reader r(info);
    uint32_t namesSize = 0;
    if (!r.Skip(kInfoHeaderSize) || !r.U32(namesSize) || namesSize > r.Remaining())
        return false;
    const std::span<const uint8_t> names = std::span<const uint8_t>(info).subspan(r.Offset(), namesSize);
    r.Skip(namesSize);

    // The hash table: size, capacity, the present and deleted bit vectors, then one pair per present bucket.
    uint32_t size = 0, capacity = 0, presentWords = 0;
    if (!r.U32(size) || !r.U32(capacity) || !r.U32(presentWords) || presentWords > r.Remaining() / 4)
        return false;
    std::vector<uint32_t> present(presentWords);
    for (uint32_t& w : present)
        r.U32(w);
    uint32_t deletedWords = 0;
    if (!r.U32(deletedWords) || deletedWords > r.Remaining() / 4 || !r.Skip(size_t(deletedWords) * 4))
        return false;
    // Entries share names by offset: the names copied out are held to a few times the stream.
    uint64_t budget = info.size() * kCopiesPerByte + kCopySlack;
    for (uint64_t bucket = 0; bucket < capacity && bucket / 32 < present.size(); ++bucket)
    {
        if (!(present[bucket / 32] >> (bucket % 32) & 1))
            continue;
        uint32_t key = 0, stream = 0;
        if (!r.U32(key) || !r.U32(stream) || key >= names.size())
            return out.clear(), false;
        const auto* begin = names.data() + key;
        const void* nul = std::memchr(begin, 0, names.size() - key);
        if (!nul)
            return out.clear(), false;
        const auto length = size_t(static_cast<const uint8_t*>(nul) - begin);
        if (length > budget)
        {
            QOR_LOG_ERROR("debug part: the named-stream table's names repeat past " +
                          std::to_string(kCopiesPerByte) + " times its " + std::to_string(info.size()) +
                          " bytes; the table is refused");
            return out.clear(), false;
        }
        budget -= length;
        out.emplace_back(std::string(reinterpret_cast<const char*>(begin), length), stream);
    }
    if (out.size() != size)
        return out.clear(), false;
    return true;
}

bool ReadEnvironment(const MsfFile& file, std::vector<std::pair<std::string, std::string>>& out)
{
    out.clear();
    const auto dbiStream = file.SharedStream(kDbiStream);
    if (!dbiStream || dbiStream->size() < kDbiHeaderSize)
        return false;
    const std::vector<uint8_t>& dbi = *dbiStream;
    int32_t modInfoSize;
    std::memcpy(&modInfoSize, dbi.data() + 24, 4);
    if (modInfoSize < 0 || size_t(modInfoSize) > dbi.size() - kDbiHeaderSize)
        return false;
    const auto modules = std::span<const uint8_t>(dbi).subspan(kDbiHeaderSize, size_t(modInfoSize));

    Reader mods(modules);
    // Modules may all name one symbol stream: its records are read once, a second reference adds nothing.
    std::vector<bool> read(file.StreamCount(), false);
    while (mods.Remaining() >= kModInfoFixedSize)
    {
        const size_t start = mods.Offset();
        uint16_t symbolStream = kNoStream;
        uint32_t symbolBytes = 0;
        std::string moduleName, objectName;
        mods.Skip(34);
        mods.U16(symbolStream);
        mods.U32(symbolBytes);
        mods.Skip(kModInfoFixedSize - 40);
        if (!mods.String(moduleName) || !mods.String(objectName))
            return out.clear(), false;
        mods.Skip(std::min((4 - (mods.Offset() - start) % 4) % 4, mods.Remaining()));
        if (symbolStream == kNoStream || symbolStream >= read.size() || read[symbolStream])
            continue;
        read[symbolStream] = true;
        const auto symbolBytesRead = file.SharedStream(symbolStream);
        const std::vector<uint8_t>& symbols = *symbolBytesRead;
        // The symbols follow a 4-byte signature; each record is its length, its kind and its body.
        Reader syms(std::span<const uint8_t>(symbols).first(std::min<size_t>(symbolBytes, symbols.size())),
                    4);
        uint16_t length = 0, kind = 0;
        while (syms.U16(length) && syms.U16(kind) && length >= 2 && length - 2u <= syms.Remaining())
        {
            const size_t bodyAt = syms.Offset();
            const size_t bodySize = length - 2u;
            if (kind == kEnvironmentRecord && bodySize > 0)
            {
                // A flags byte, then key and value strings up to an empty key.
                Reader body(std::span<const uint8_t>(symbols).subspan(bodyAt, bodySize), 1);
                std::string key, value;
                while (body.String(key) && !key.empty() && body.String(value))
                    out.emplace_back(std::move(key), std::move(value));
            }
            syms.Skip(bodySize);
        }
    }
    return true;
}

ShaderDebugInfo ReadProgramDatabase(std::span<const uint8_t> pdb)
{
    ShaderDebugInfo info;
    MsfFile file;
    if (!MsfFile::Parse(pdb, file))
        return info;

    std::vector<std::pair<std::string, std::string>> environment;
    ReadEnvironment(file, environment);
    const auto value = [&](const char* key)
    {
        for (const auto& [k, v] : environment)
            if (k == key)
                return v;
        return std::string();
    };

    // Sources in the order the compiler stored them; a stream that cannot be read leaves no sources.
    std::vector<std::pair<std::string, uint32_t>> named;
    if (ReadNamedStreams(file, named))
    {
        std::erase_if(named, [](const auto& n) { return n.first.rfind(kSourcePrefix, 0) != 0; });
        std::stable_sort(named.begin(), named.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        // Each stream is gathered once; every name of it gets its own copy, within the budget.
        uint64_t budget = pdb.size() * kCopiesPerByte + kCopySlack;
        const bool readable = std::all_of(named.begin(), named.end(),
                                          [&](const auto& n) { return n.second < file.StreamCount(); });
        for (size_t i = 0; readable && i < named.size(); ++i)
        {
            const auto& [name, stream] = named[i];
            const auto text = file.SharedStream(stream);
            const uint64_t bytes = uint64_t(text->size()) + name.size();
            if (bytes > budget)
            {
                QOR_LOG_ERROR("debug part: " + std::to_string(named.size() - i) + " of its " +
                              std::to_string(named.size()) + " source files left out, their text past " +
                              std::to_string(kCopiesPerByte) + " times the part's " +
                              std::to_string(pdb.size()) + " bytes");
                break;
            }
            budget -= bytes;
            Shader::SourceFile source;
            source.Text.assign(text->begin(), text->end());
            source.FileName = name.substr(std::strlen(kSourcePrefix));
            info.sources.push_back(std::move(source));
        }
    }
    // The stream names may differ in case from the main file's name as the compiler was given it.
    std::string mainFile = value("src");
    for (const Shader::SourceFile& source : info.sources)
        if (EqualsIgnoringCase(source.FileName, mainFile))
        {
            mainFile = source.FileName;
            break;
        }
    ArrangeSourceFiles(info.sources, mainFile);

    info.entryPoint = value("hlslEntry");
    info.defines = ParseDefines(value("hlslDefines"));
    if (!ParseNumber(value("hlslFlags"), info.flags))
        info.flags = FlagsFromArguments(value("hlslArguments"));
    return info;
}

} // namespace vastel::shadertools
