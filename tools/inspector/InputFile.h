// What an input named on the command line is, before it is opened: only a regular file (or a link to one)
// is read, since a named pipe, a socket or a device cannot be read twice nor sized, and opening a pipe
// waits for a writer.
#pragma once

#include <filesystem>
#include <string>

namespace inspector
{

// Why the input is none the inspector reads ("it is missing", "it is a folder", "it is a named pipe, not a
// regular file", ...), or empty when it is a regular file or its kind cannot be told (opening it then says
// why it cannot be read).
inline std::string NotARegularFile(const std::string& path)
{
    using Type = std::filesystem::file_type;
    std::error_code error;
    switch (std::filesystem::status(path, error).type())
    {
    case Type::not_found:
        return "it is missing";
    case Type::directory:
        return "it is a folder";
    case Type::fifo:
        return "it is a named pipe, not a regular file";
    case Type::socket:
        return "it is a socket, not a regular file";
    case Type::character:
    case Type::block:
        return "it is a device, not a regular file";
    case Type::unknown:
        return "it is not a regular file";
    default:
        return "";
    }
}

} // namespace inspector
