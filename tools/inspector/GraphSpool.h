// The usage-graph notifications `--graph` prints, written as the library makes them into a temporary file
// (in memory when none can be made) and read back in order when the document reaches them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace inspector
{

class GraphSpool
{
public:
    GraphSpool() : m_file(std::tmpfile(), &std::fclose) {}

    // One notification: its length, then its bytes.
    void Add(const std::string& line)
    {
        const uint64_t size = line.size();
        ++m_count;
        const long before = m_file ? std::ftell(m_file.get()) : 0;
        if (m_file && before >= 0 && std::fwrite(&size, sizeof size, 1, m_file.get()) == 1 &&
            std::fwrite(line.data(), 1, line.size(), m_file.get()) == line.size())
            return;
        // A temporary file that cannot be written keeps the rest, and what it held, in memory.
        if (m_file)
            MoveToMemory(before < 0 ? 0 : static_cast<size_t>(before));
        m_memory.append(reinterpret_cast<const char*>(&size), sizeof size).append(line);
    }

    uint64_t Count() const { return m_count; }

    // Calls each(line) for the notifications numbered [begin, end), in order; false when they cannot be
    // read back.
    template <typename Each> bool Read(uint64_t begin, uint64_t end, Each&& each)
    {
        if (m_file && (std::fflush(m_file.get()) != 0 || std::fseek(m_file.get(), 0, SEEK_SET) != 0))
            return false;
        size_t at = 0;
        std::string line;
        for (uint64_t i = 0; i < end && i < m_count; ++i)
        {
            uint64_t size = 0;
            if (!Take(&size, sizeof size, at))
                return false;
            line.resize(size);
            if (size && !Take(line.data(), size, at))
                return false;
            if (i >= begin)
                each(line);
        }
        return !m_file || std::fseek(m_file.get(), 0, SEEK_END) == 0;
    }

private:
    bool Take(void* to, uint64_t size, size_t& at)
    {
        if (m_file)
            return std::fread(to, 1, size, m_file.get()) == size;
        if (size > m_memory.size() - at)
            return false;
        m_memory.copy(static_cast<char*>(to), size, at);
        at += size;
        return true;
    }
    // The whole records written before the one that failed.
    void MoveToMemory(size_t written)
    {
        std::string held;
        char block[65536];
        std::fflush(m_file.get());
        if (std::fseek(m_file.get(), 0, SEEK_SET) == 0)
            for (size_t n; (n = std::fread(block, 1, sizeof block, m_file.get())) > 0;)
                held.append(block, n);
        m_file.reset();
        held.resize(std::min(held.size(), written));
        m_memory = std::move(held);
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    std::string m_memory;
    uint64_t m_count = 0;
};

} // namespace inspector
