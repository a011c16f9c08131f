// libFuzzer target: a capture loaded, then its file cut, rewritten in place or replaced before the first
// read of its initial data; every view is then empty or the bytes the capture held when it was loaded.
#include "LoaderChecks.h"
#include "ScratchCapture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

enum class Change
{
    Cut,          // truncated in place to a length the input chooses
    Rewrite,      // the same length in place, its bytes changed
    Grow,         // extended in place with other bytes
    Replace,      // a new file renamed over it: the loaded one stays as it was
    CutAndRefill, // truncated, then filled back to its length with zeros
};
constexpr int kChanges = 5;

void WriteAt(const std::string& path, const std::vector<uint8_t>& bytes, const char* mode)
{
    if (FILE* file = std::fopen(path.c_str(), mode))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// Applies the change to the file that holds `input`.
void Apply(Change change, const std::string& path, const std::vector<uint8_t>& input, uint8_t amount)
{
    const size_t from = input.size() * amount / 256;
    std::error_code error;
    switch (change)
    {
    case Change::Cut:
        std::filesystem::resize_file(path, from, error);
        break;
    case Change::Rewrite:
    {
        std::vector<uint8_t> changed = input;
        for (size_t i = from; i < changed.size(); ++i)
            changed[i] ^= 0x5A;
        WriteAt(path, changed, "r+b");
        break;
    }
    case Change::Grow:
    {
        std::vector<uint8_t> longer = input;
        longer.insert(longer.end(), size_t{amount} + 1, 0xA5);
        WriteAt(path, longer, "r+b");
        break;
    }
    case Change::Replace:
    {
        const std::string replacement = path + ".new";
        WriteAt(replacement, std::vector<uint8_t>(input.rbegin(), input.rend()), "wb");
        std::filesystem::rename(replacement, path, error);
        break;
    }
    case Change::CutAndRefill:
        std::filesystem::resize_file(path, from, error);
        std::filesystem::resize_file(path, input.size(), error);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last two bytes choose the change and how much it changes; the rest is the capture.
    if (size < 2)
        return 0;
    const auto change = static_cast<Change>(data[size - 2] % kChanges);
    const uint8_t amount = data[size - 1];
    const std::vector<uint8_t> input(data, data + size - 2);
    std::string path;
    std::string reference;
    if (!fuzz_support::WriteScratchCapture("rewrite", input.data(), input.size(), path) ||
        !fuzz_support::WriteScratchCapture("rewrite-reference", input.data(), input.size(), reference))
        return 0;
    const bool split = !input.empty() && (input[0] & 1) != 0;

    vastel::FrameDataLoader loader;
    vastel::FrameDataLoader unchanged;
    const int status = loader.Load(path, split);
    if (unchanged.Load(reference, split) != status)
        std::abort();
    fuzz_loader::CheckStatus(status);
    Apply(change, path, input, amount);
    fuzz_loader::VisitCalls(loader);
    fuzz_loader::CheckStates(loader);

    for (const auto& state : loader.GetInitialResourceStates())
    {
        const Qor::ByteView view = loader.GetResourceData(state.resource());
        if (view.Empty())
            continue;
        const Qor::ByteView before = unchanged.GetResourceData(state.resource());
        if (before.Size() != view.Size())
            std::abort();
        if (std::memcmp(view.Begin(), before.Begin(), view.Size()) == 0)
            continue;
        // Only a file changed in place to the same length, whose change no read notices, may answer what it
        // holds now: each byte as it was or as the change made it, never bytes from anywhere else.
        if (change != Change::Rewrite && change != Change::CutAndRefill)
            std::abort();
        for (uint64_t i = 0; i < view.Size(); ++i)
        {
            const uint8_t was = before.Begin()[i];
            const uint8_t changed = change == Change::Rewrite ? static_cast<uint8_t>(was ^ 0x5A) : 0;
            if (view.Begin()[i] != was && view.Begin()[i] != changed)
                std::abort();
        }
    }
    return 0;
}
