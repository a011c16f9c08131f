// The entry of a fuzz target built without libFuzzer: runs the target once on the empty input, on each file
// named and on every file of each folder named (in name order), as libFuzzer does with -runs=0. Arguments
// starting with '-' are libFuzzer's options and are ignored.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

// As under libFuzzer, an empty input still comes with a valid pointer.
void Run(const std::vector<char>& bytes)
{
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size());
}

bool RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Run(bytes);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Run({});
    size_t runs = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.starts_with("-"))
            continue;
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(arg, error))
        {
            for (const auto& entry : std::filesystem::directory_iterator(arg, error))
                if (entry.is_regular_file(error))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
        {
            files.push_back(arg);
        }
        for (const auto& file : files)
        {
            ok = RunFile(file) && ok;
            ++runs;
        }
    }
    std::printf("replay: %zu inputs run\n", runs);
    return ok ? 0 : 1;
}
