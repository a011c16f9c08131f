// Read-only mapping of a whole file into memory.
#pragma once

#include <cstdint>
#include <string>

namespace Qor::Platform
{

// Maps a file read-only and shared; the view stays valid until Close or destruction. An empty file opens
// successfully with a null view of size 0.
class ReadOnlyFileMapping
{
public:
    ReadOnlyFileMapping() = default;
    ~ReadOnlyFileMapping();
    ReadOnlyFileMapping(const ReadOnlyFileMapping&) = delete;
    ReadOnlyFileMapping& operator=(const ReadOnlyFileMapping&) = delete;
    ReadOnlyFileMapping(ReadOnlyFileMapping&& other) noexcept;
    ReadOnlyFileMapping& operator=(ReadOnlyFileMapping&& other) noexcept;

    // Closes any previous mapping first. On failure returns false and sets error (when given) to a readable
    // reason; the object is then closed.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();

    bool IsOpen() const { return m_open; }
    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    bool m_open = false;
};

} // namespace Qor::Platform
