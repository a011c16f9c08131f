// ASTC block decoding over the codec's public image API: a one-block image per call.
#include "pixels/bc/AstcDecoder.h"

#include <astcenc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/log/Log.h"

namespace Qor
{
namespace
{

// A context costs tens of milliseconds and several MiB and serves one thread at a time, so each
// block size gets one, made on first use and guarded by its own lock.
class AstcContext
{
public:
    AstcContext(unsigned width, unsigned height) : m_width(width), m_height(height) {}
    AstcContext(const AstcContext&) = delete;
    AstcContext& operator=(const AstcContext&) = delete;

    // Format objects live until unload; the context is freed with them.
    ~AstcContext()
    {
        if (m_context)
            astcenc_context_free(m_context);
    }

    bool Fits(unsigned width, unsigned height) const { return m_width == width && m_height == height; }

    void Decode(const uint8_t* bytes, float* texels)
    {
        std::call_once(m_once, [this] { Create(); });
        const size_t count = size_t(m_width) * m_height * 4;
        if (!m_context)
        {
            std::memset(texels, 0, count * sizeof(float));
            return;
        }

        std::lock_guard<std::mutex> lock(m_mutex);
        void* slice = texels;
        astcenc_image image{m_width, m_height, 1, ASTCENC_TYPE_F32, &slice};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        const astcenc_error status = astcenc_decompress_image(m_context, bytes, 16, &image, &swizzle, 0);
        astcenc_decompress_reset(m_context);
        if (status != ASTCENC_SUCCESS)
        {
            std::memset(texels, 0, count * sizeof(float));
            return;
        }

        // The codec paints error blocks with NaN; a legal HDR void-extent block may carry NaN too,
        // so the block's own description decides.
        bool anyNan = false;
        for (size_t i = 0; i < count && !anyNan; ++i)
            anyNan = std::isnan(texels[i]);
        if (anyNan)
        {
            astcenc_block_info info{};
            uint8_t copy[16];
            std::memcpy(copy, bytes, 16);
            if (astcenc_get_block_info(m_context, copy, &info) == ASTCENC_SUCCESS && info.is_error_block)
                std::memset(texels, 0, count * sizeof(float));
        }
    }

private:
    void Create()
    {
        astcenc_config config{};
        astcenc_error status =
            astcenc_config_init(ASTCENC_PRF_HDR, m_width, m_height, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        if (status == ASTCENC_SUCCESS)
            status = astcenc_context_alloc(&config, 1, &m_context);
        if (status != ASTCENC_SUCCESS)
        {
            m_context = nullptr;
            QOR_LOG_ERROR("ASTC codec context for " + std::to_string(m_width) + "x" + std::to_string(m_height) +
                          " blocks could not be created (" + astcenc_get_error_string(status) +
                          "); these blocks decode to zero");
        }
    }

    const unsigned m_width;
    const unsigned m_height;
    std::once_flag m_once;
    std::mutex m_mutex;
    astcenc_context* m_context = nullptr;
};

AstcContext* ContextFor(unsigned width, unsigned height)
{
    // The fourteen 2D block sizes of the format; anything else has no context.
    static AstcContext contexts[] = {{4, 4},  {5, 4},  {5, 5},  {6, 5},   {6, 6},   {8, 5},   {8, 6},
                                     {8, 8},  {10, 5}, {10, 6}, {10, 8},  {10, 10}, {12, 10}, {12, 12}};
    for (AstcContext& context : contexts)
        if (context.Fits(width, height))
            return &context;
    return nullptr;
}

} // namespace

void DecodeAstcBlock(unsigned width, unsigned height, const uint8_t* bytes, float* texels)
{
    if (AstcContext* context = ContextFor(width, height))
        context->Decode(bytes, texels);
    else
        std::memset(texels, 0, size_t(width) * height * 4 * sizeof(float));
}

} // namespace Qor
