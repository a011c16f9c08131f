// The multi-stream file that holds a program database, and what a shader's database part keeps in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vastel::shadertools
{

struct ShaderDebugInfo;

// A multi-stream file whose superblock, stream directory and every block of every stream lie inside
// the given bytes. Nothing is copied until a stream is read, and a stream is gathered once however often
// its records name it. One file is read on one thread.
class MsfFile
{
public:
    // False for anything that does not fit: magic, block size, a block index past the file, a directory
    // or stream that needs more blocks than the file has.
    static bool Parse(std::span<const uint8_t> bytes, MsfFile& out);

    uint32_t StreamCount() const { return static_cast<uint32_t>(m_streams.size()); }
    // The stream's bytes gathered from its blocks; false for an index past the directory.
    bool ReadStream(uint32_t index, std::vector<uint8_t>& out) const;
    // The stream's bytes, gathered at the first call and shared with every later one; null for an index
    // past the directory. The streams read this way together hold at most the file's blocks.
    std::shared_ptr<const std::vector<uint8_t>> SharedStream(uint32_t index) const;

private:
    struct Stream
    {
        uint32_t size = 0;
        std::vector<uint32_t> blocks;
    };
    std::span<const uint8_t> m_bytes;
    uint32_t m_blockSize = 0;
    std::vector<Stream> m_streams;
    mutable std::vector<std::shared_ptr<const std::vector<uint8_t>>> m_gathered; // per stream, once read
};

// The named-stream map of the database's information stream: (name, stream index) in bucket order.
bool ReadNamedStreams(const MsfFile& file, std::vector<std::pair<std::string, uint32_t>>& out);

// The key/value pairs of the environment records in the symbols of every module, in record order.
bool ReadEnvironment(const MsfFile& file, std::vector<std::pair<std::string, std::string>>& out);

// What a shader's program database part yields: its source files (the streams under "/src/files/",
// the main file first), entry point, defines and compile flags from the compiler's environment record.
// A part that is no valid multi-stream file gives the empty result. Names may share a stream, so the
// sources yielded are held to 8 times the part's size plus 4 KiB; those past it are left out, logged.
ShaderDebugInfo ReadProgramDatabase(std::span<const uint8_t> pdb);

} // namespace vastel::shadertools
