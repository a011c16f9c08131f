// The key a host's value tree is asked by: its text and the text's FNV-1a hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Qor
{

constexpr uint64_t Fnv1a64(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : text)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct VariantTreeKey
{
    explicit VariantTreeKey(std::string text_) : hash(Fnv1a64(text_)), text(std::move(text_)) {}

    uint64_t hash;
    std::string text;
};

} // namespace Qor
