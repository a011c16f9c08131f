// The usage-graph notifications `--graph` prints, written as the library makes them into a temporary file
// (in memory when none can be made) and read back in order when the document reaches them.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace inspector
{

class GraphSpool
{
public:
    // The file is made at the first notification, without a name, in the temporary folder: TMPDIR, else
    // /tmp.
    GraphSpool() : m_folder(TemporaryFolder()) {}
    // Over a descriptor open for reading and writing, which the spool closes; folder is where it lies.
    GraphSpool(int descriptor, std::string folder) : m_folder(std::move(folder)), m_file(descriptor) {}
    GraphSpool(const GraphSpool&) = delete;
    GraphSpool& operator=(const GraphSpool&) = delete;
    ~GraphSpool()
    {
        if (m_file >= 0)
            ::close(m_file);
    }

    // One notification: its length, then its bytes. Once the file could not take them, none is kept.
    void Add(const std::string& line)
    {
        ++m_count;
        if (!m_failure.empty())
            return;
        const uint64_t size = line.size();
        m_pending.append(reinterpret_cast<const char*>(&size), sizeof size).append(line);
        if (m_pending.size() >= kBlock)
            Flush();
    }

    uint64_t Count() const { return m_count; }

    // Calls each(line) for the notifications numbered [begin, end), in order; false when they cannot be
    // read back (Failure() says why).
    template <typename Each> bool Read(uint64_t begin, uint64_t end, Each&& each)
    {
        if (!Flush())
            return false;
        Reader reader(*this);
        std::string line;
        for (uint64_t i = 0; i < end && i < m_count; ++i)
        {
            uint64_t size = 0;
            if (!reader.Take(&size, sizeof size) || size > m_size - reader.at)
                return Failed("could not be read back from " + Where());
            line.resize(size);
            if (size && !reader.Take(line.data(), size))
                return Failed("could not be read back from " + Where());
            if (i >= begin)
                each(line);
        }
        return true;
    }

    // Why the notifications cannot be read back, e.g. "could not be kept in /tmp: No space left on
    // device"; empty while they can.
    const std::string& Failure() const { return m_failure; }

private:
    static constexpr size_t kBlock = 65536;

    static std::string TemporaryFolder()
    {
        const char* folder = std::getenv("TMPDIR");
        return folder && *folder ? folder : "/tmp";
    }

    // A file without a name (one unlinked at once where the file system cannot make those), kept off the
    // standard descriptors: with one of them closed it would take its number, and the output meant for
    // it would land in the notifications.
    static int MakeFile(const std::string& folder)
    {
        int file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (file < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        {
            std::string name = folder + "/vastel-graph-XXXXXX";
            file = ::mkostemp(name.data(), O_CLOEXEC);
            if (file >= 0)
                ::unlink(name.c_str());
        }
        if (file >= 0 && file <= STDERR_FILENO)
        {
            const int moved = ::fcntl(file, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(file);
            file = moved;
        }
        return file;
    }

    std::string Where() const { return m_file >= 0 ? m_folder : "memory"; }

    bool Failed(std::string why)
    {
        if (m_failure.empty())
            m_failure = std::move(why);
        return false;
    }

    // Hands what is pending to the file (made now if there is none yet), or to memory when no file can be
    // made; false once the file could not take it.
    bool Flush()
    {
        if (!m_failure.empty())
            return false;
        if (m_pending.empty())
            return true;
        if (m_file < 0 && !m_inMemory)
        {
            m_file = MakeFile(m_folder);
            m_inMemory = m_file < 0;
        }
        if (m_inMemory)
        {
            m_memory += m_pending;
        }
        else
        {
            for (size_t done = 0; done < m_pending.size();)
            {
                const ssize_t n = ::pwrite(m_file, m_pending.data() + done, m_pending.size() - done,
                                           static_cast<off_t>(m_size + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                {
                    m_pending.clear();
                    return Failed("could not be kept in " + m_folder + ": " +
                                  std::strerror(n < 0 ? errno : ENOSPC));
                }
                done += static_cast<size_t>(n);
            }
        }
        m_size += m_pending.size();
        m_pending.clear();
        return true;
    }

    // Reads the records from their start, through a block of the file at a time.
    struct Reader
    {
        explicit Reader(GraphSpool& of) : spool(of) {}

        GraphSpool& spool;
        uint64_t at = 0;
        std::string block;
        uint64_t blockStart = 0;

        bool Take(void* to, uint64_t size)
        {
            if (size > spool.m_size - at)
                return false;
            auto* out = static_cast<char*>(to);
            if (spool.m_inMemory)
            {
                spool.m_memory.copy(out, size, at);
                at += size;
                return true;
            }
            while (size > 0)
            {
                if (at < blockStart || at >= blockStart + block.size())
                {
                    block.resize(static_cast<size_t>(std::min<uint64_t>(kBlock, spool.m_size - at)));
                    blockStart = at;
                    for (size_t done = 0; done < block.size();)
                    {
                        const ssize_t n = ::pread(spool.m_file, block.data() + done, block.size() - done,
                                                  static_cast<off_t>(at + done));
                        if (n < 0 && errno == EINTR)
                            continue;
                        if (n <= 0)
                            return false;
                        done += static_cast<size_t>(n);
                    }
                }
                const uint64_t piece = std::min(size, blockStart + block.size() - at);
                std::memcpy(out, block.data() + (at - blockStart), static_cast<size_t>(piece));
                out += piece;
                at += piece;
                size -= piece;
            }
            return true;
        }
    };

    std::string m_folder;
    int m_file = -1;
    bool m_inMemory = false;
    std::string m_pending; // records not yet handed to the file
    std::string m_memory;  // every record, when no file could be made
    uint64_t m_size = 0;   // the bytes of the records handed over
    uint64_t m_count = 0;
    std::string m_failure;
};

} // namespace inspector
