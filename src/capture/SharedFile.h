// Read-only view of a whole capture file with a read position: the reading side of the capture stream.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace utility
{

// Thrown only by SharedFile::Open; code is the stream status (3 or 4) it becomes.
class file_exception : public std::exception
{
public:
    explicit file_exception(int code) : m_code(code) {}
    int code() const { return m_code; }
    const char* what() const noexcept override { return "Shared file exception"; }

private:
    int m_code;
};

// Each file is copied privately once when it is opened: two captures with the same base name never
// show each other's bytes, and a file truncated or rewritten while it is loaded (by any process)
// changes nothing the reader or a handed-out view sees.
class SharedFile
{
public:
    SharedFile();
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void Open(const std::string& path);
    void Close();

    // Copies up to count bytes from the position and advances past them; returns the bytes copied.
    uint64_t Read(void* destination, uint64_t count);
    void Seek(uint64_t position) { m_position = position; }
    uint64_t Position() const { return m_position; }
    const uint8_t* Data() const;
    uint64_t Size() const { return m_size; }
    bool IsOpen() const;
    bool AtEnd() const { return m_position >= m_size; }
    // Bytes between the position and the end; 0 at or past the end.
    uint64_t Remaining() const { return AtEnd() ? 0 : m_size - m_position; }

private:
    struct Mapping;
    std::unique_ptr<Mapping> m_mapping;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

} // namespace utility
