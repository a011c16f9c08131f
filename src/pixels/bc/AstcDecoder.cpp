// ASTC block decoding over the codec's public image API: a run of up to 32 blocks of a row per codec call.
#include "pixels/bc/AstcDecoder.h"

#include <astcenc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/log/Log.h"

namespace Qor
{
namespace
{

// The fourteen 2D block sizes of the format; anything else has no context.
constexpr unsigned kSizes[][2] = {{4, 4}, {5, 4},  {5, 5},  {6, 5},  {6, 6},   {8, 5},   {8, 6},
                                  {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
constexpr unsigned kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

int SizeIndex(unsigned width, unsigned height)
{
    for (unsigned i = 0; i < kSizeCount; ++i)
        if (kSizes[i][0] == width && kSizes[i][1] == height)
            return int(i);
    return -1;
}

// A codec context serves one thread at a time and costs tens of milliseconds and a few MiB to make.
// Contexts are lent from a pool per block size for one codec call and given back after it, so the
// contexts alive are as many as the threads decoding at the same moment; the pool takes no lock.
std::atomic<size_t> g_liveContexts{0};

class AstcContext
{
public:
    AstcContext(unsigned width, unsigned height) : m_width(width), m_height(height)
    {
        ++g_liveContexts;
        astcenc_config config{};
        astcenc_error status = astcenc_config_init(ASTCENC_PRF_HDR, width, height, 1, ASTCENC_PRE_FASTEST,
                                                   ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        if (status == ASTCENC_SUCCESS)
            status = astcenc_context_alloc(&config, 1, &m_context);
        if (status != ASTCENC_SUCCESS)
        {
            m_context = nullptr;
            QOR_LOG_ERROR("ASTC codec context for " + std::to_string(width) + "x" + std::to_string(height) +
                          " blocks could not be created (" + astcenc_get_error_string(status) +
                          "); these blocks decode to zero");
        }
    }
    AstcContext(const AstcContext&) = delete;
    AstcContext& operator=(const AstcContext&) = delete;
    ~AstcContext()
    {
        --g_liveContexts;
        if (m_context)
            astcenc_context_free(m_context);
    }

    // count is at most kAstcBlocksPerCall.
    void Decode(const uint8_t* bytes, unsigned count, float* const* texels)
    {
        const size_t perBlock = size_t(m_width) * m_height * 4;
        if (!m_context)
        {
            ClearAll(texels, count, perBlock);
            return;
        }
        // The run is one image count blocks wide; its rows are then dealt out block by block.
        const unsigned rowTexels = m_width * count;
        m_image.resize(perBlock * count);
        void* slice = m_image.data();
        astcenc_image image{rowTexels, m_height, 1, ASTCENC_TYPE_F32, &slice};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        const astcenc_error status =
            astcenc_decompress_image(m_context, bytes, size_t(16) * count, &image, &swizzle, 0);
        astcenc_decompress_reset(m_context);
        if (status != ASTCENC_SUCCESS)
        {
            ClearAll(texels, count, perBlock);
            return;
        }
        for (unsigned b = 0; b < count; ++b)
        {
            float* block = texels[b];
            for (unsigned y = 0; y < m_height; ++y)
                std::memcpy(block + size_t(y) * m_width * 4,
                            &m_image[(size_t(y) * rowTexels + size_t(b) * m_width) * 4],
                            size_t(m_width) * 4 * sizeof(float));
            ClearIfErrorBlock(bytes + 16 * b, block, perBlock);
        }
    }

    static void ClearAll(float* const* texels, unsigned count, size_t perBlock)
    {
        for (unsigned b = 0; b < count; ++b)
            std::memset(texels[b], 0, perBlock * sizeof(float));
    }

private:
    // The codec paints every texel of an error block with NaN, so a first texel that is not NaN
    // clears the block; a legal HDR void-extent block may carry NaN too, so for a NaN the block's
    // own description decides.
    void ClearIfErrorBlock(const uint8_t* bytes, float* texels, size_t count) const
    {
        if (texels[0] == texels[0])
            return;
        astcenc_block_info info{};
        uint8_t copy[16];
        std::memcpy(copy, bytes, 16);
        if (astcenc_get_block_info(m_context, copy, &info) == ASTCENC_SUCCESS && info.is_error_block)
            std::memset(texels, 0, count * sizeof(float));
    }

    const unsigned m_width;
    const unsigned m_height;
    astcenc_context* m_context = nullptr;
    std::vector<float> m_image;
};

// Idle contexts of one block size. Taking swaps a slot to empty, giving swaps an empty slot to full;
// a context given back to a full pool is freed.
class AstcContextPool
{
public:
    AstcContextPool(const AstcContextPool&) = delete;
    AstcContextPool& operator=(const AstcContextPool&) = delete;
    AstcContextPool() = default;
    ~AstcContextPool()
    {
        for (auto& slot : m_slots)
            delete slot.exchange(nullptr);
    }

    std::unique_ptr<AstcContext> Take(unsigned width, unsigned height)
    {
        for (auto& slot : m_slots)
            if (slot.load(std::memory_order_relaxed))
                if (AstcContext* context = slot.exchange(nullptr, std::memory_order_acquire))
                    return std::unique_ptr<AstcContext>(context);
        return std::make_unique<AstcContext>(width, height);
    }

    void Give(std::unique_ptr<AstcContext> context)
    {
        for (auto& slot : m_slots)
        {
            AstcContext* empty = nullptr;
            if (!slot.load(std::memory_order_relaxed) &&
                slot.compare_exchange_strong(empty, context.get(), std::memory_order_release))
            {
                context.release();
                return;
            }
        }
    }

private:
    std::atomic<AstcContext*> m_slots[16] = {};
};

AstcContextPool* PoolFor(unsigned width, unsigned height)
{
    const int index = SizeIndex(width, height);
    if (index < 0)
        return nullptr;
    static AstcContextPool pools[kSizeCount];
    return &pools[index];
}

} // namespace

void DecodeAstcBlocks(unsigned width, unsigned height, const uint8_t* bytes, unsigned count,
                      float* const* texels)
{
    if (count > kAstcBlocksPerCall)
        count = kAstcBlocksPerCall;
    AstcContextPool* pool = PoolFor(width, height);
    if (!pool)
    {
        AstcContext::ClearAll(texels, count, size_t(width) * height * 4);
        return;
    }
    std::unique_ptr<AstcContext> context = pool->Take(width, height);
    context->Decode(bytes, count, texels);
    pool->Give(std::move(context));
}

size_t AstcLiveContextCount()
{
    return g_liveContexts.load();
}

void DecodeAstcBlock(unsigned width, unsigned height, const uint8_t* bytes, float* texels)
{
    DecodeAstcBlocks(width, height, bytes, 1, &texels);
}

} // namespace Qor
