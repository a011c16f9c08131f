// vastel::ShaderListing: a shader's disassembly listing, kept by its frame file within a budget and made
// again from the bytecode when it is asked for after the budget released it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "objects/KeptWithinBudget.h"
#include "vastel/D3DShader.h"

namespace vastel
{

// The listings a frame file keeps: one per state builder, shared by its shaders.
using ListingCache = KeptWithinBudget<std::string_view>;

// Immutable once made, but for its weak reference to the text, which changes under a lock of its own; used
// on any thread. It holds the cache only weakly: a shader kept after its frame file is gone holds no other
// shader's listing, and makes its own again each time it is asked (the maker needs no frame file).
class ShaderListing final : public D3DShader::ListingSource
{
public:
    using Text = std::shared_ptr<const std::string_view>;
    // Makes the listing of the bytecode, the same text each time; empty when no tool reads the bytecode.
    // Throws std::bad_alloc when memory runs out, which says nothing of the bytecode.
    using Maker = std::string (*)(const std::string& bytecode);

    // A listing's text as the keeper holds it: from kOwnPagesFrom bytes on in pages of its own, mapped for it
    // alone and unmapped when the last holder lets it go, so that what a released listing took goes back to
    // the system rather than staying in the allocator's heap (which keeps freed blocks for its next
    // allocations, so that the process would hold every listing it ever released); a smaller one on the heap.
    // Throws std::bad_alloc when the pages cannot be had.
    static Text Keep(std::string_view text);
    static constexpr size_t kOwnPagesFrom = 256 * 1024;

    // `made` is the listing as first made (from Keep); the cache keeps it from now on, as its most recent.
    ShaderListing(std::string bytecode, Maker maker, Text made, const std::shared_ptr<ListingCache>& cache);
    ShaderListing(const ShaderListing&) = delete;
    ShaderListing& operator=(const ShaderListing&) = delete;

    // The listing: the text while anything keeps it, otherwise made again (and kept again, most recent
    // first). Threads asking at once make it once. Throws what allocation and the maker throw: then nothing
    // is kept, and the next call makes it again.
    Text Get() const override;
    // The size of the listing as first made.
    uint64_t Size() const override { return m_size; }

private:
    const std::string m_bytecode;
    const Maker m_maker;
    const uint64_t m_size;
    const std::weak_ptr<ListingCache> m_cache;
    mutable std::mutex m_lock;
    mutable std::weak_ptr<const std::string_view> m_text;
};

} // namespace vastel
