// vastel-capture-writer DESCRIPTION OUTPUT: writes the capture a readable description describes.
#include "CallNames.h"
#include "CaptureDescription.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vastel-capture-writer DESCRIPTION OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::cerr << "vastel-capture-writer: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vastel::capture_writer::Options options;
    options.base_folder = std::filesystem::path(argv[1]).parent_path().string();
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    const std::string error = vastel::capture_writer::WriteCapture(description, argv[2], options);
    if (!error.empty())
    {
        std::cerr << argv[1] << ":" << error << "\n";
        // Only a file of its own is removed: the output may be a device or a pipe.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(argv[2], ignored))
            std::filesystem::remove(argv[2], ignored);
        return 1;
    }
    return 0;
}
