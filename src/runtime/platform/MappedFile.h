// Read-only private copy of a whole file, read once when it is opened.
#pragma once

#include <cstdint>
#include <string>

namespace Qor::Platform
{

// Holds the bytes a file had when it was opened, in memory of this process that nothing outside can change:
// a file truncated or rewritten afterwards (even by another process) changes nothing here and cannot fault
// a reader, as a shared mapping of the file would. The copy is read-only once filled and stays valid until
// Close or destruction. An empty file opens successfully with a null view of size 0.
class ReadOnlyFileCopy
{
public:
    ReadOnlyFileCopy() = default;
    ~ReadOnlyFileCopy();
    ReadOnlyFileCopy(const ReadOnlyFileCopy&) = delete;
    ReadOnlyFileCopy& operator=(const ReadOnlyFileCopy&) = delete;
    ReadOnlyFileCopy(ReadOnlyFileCopy&& other) noexcept;
    ReadOnlyFileCopy& operator=(ReadOnlyFileCopy&& other) noexcept;

    // Closes any previous copy first. On failure returns false and sets error (when given) to a readable
    // reason; the object is then closed. A file that shrinks while it is read gives the bytes it still had.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();

    bool IsOpen() const { return m_open; }
    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_reserved = 0; // bytes of the memory block, at least m_size
    bool m_open = false;
};

} // namespace Qor::Platform
