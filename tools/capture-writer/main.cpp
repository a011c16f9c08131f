// vastel-capture-writer DESCRIPTION OUTPUT: writes the capture a readable description describes.
#include "CallNames.h"
#include "CaptureDescription.h"
#include "runtime/util/TextEscape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

namespace
{

// The whole file at path, or the reason it cannot be read (a folder among them) as the system words it.
bool ReadDescription(const std::string& path, std::string& text, std::string& reason)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
    {
        reason = std::strerror(errno);
        return false;
    }
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;)
        text.append(block, n);
    if (std::ferror(file.get()))
    {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vastel-capture-writer DESCRIPTION OUTPUT\n";
        return 2;
    }
    // Names and reasons may hold any byte; the terminal gets them escaped as the inspector escapes, on one
    // line.
    const std::string name = Qor::EscapeText(argv[1]);
    std::string description, reason;
    if (!ReadDescription(argv[1], description, reason))
    {
        std::cerr << "vastel-capture-writer: cannot read " << name << ": " << reason << "\n";
        return 1;
    }
    // A header alone is no capture anyone means to write.
    if (vastel::capture_writer::HoldsNoDirective(description))
    {
        std::cerr << "vastel-capture-writer: " << name
                  << ": it holds no directive, so there is nothing to write\n";
        return 1;
    }
    vastel::capture_writer::Options options;
    options.base_folder = std::filesystem::path(argv[1]).parent_path().string();
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string error = vastel::capture_writer::WriteCapture(description, argv[2], options);
    if (error.empty())
        return 0;
    if (error.rfind("line ", 0) != 0)
    {
        // The output was not opened, so it is as it was.
        std::cerr << "vastel-capture-writer: " << name << ": " << Qor::EscapeText(error) << "\n";
        return 1;
    }
    std::cerr << name << ":" << Qor::EscapeText(error) << "\n";
    // Only a file of its own is removed: the output may be a device or a pipe.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(argv[2], ignored))
        std::filesystem::remove(argv[2], ignored);
    return 1;
}
