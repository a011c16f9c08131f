// A new resource's structure and captured contents to the host: a buffer's bytes, every texture subresource
// as an image laid out the way the capture stores texture data.
#include <algorithm>
#include <limits>

#include "capture/SharedFile.h"
#include "pixels/DxgiFormatSize.h"
#include "reflection/names/EnumNameTables.h"
#include "reflection/names/NameText.h"
#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/MipChain.h"
#include "vastel/PixelFormat.h"

namespace vastel
{

namespace
{

// Captured texture rows are padded to this pitch, and each mip level starts on a multiple of the other.
constexpr uint64_t kRowPitchAlignment = 256;
constexpr uint64_t kMipAlignment = 512;

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// value rounded up to a multiple of the (power of two) alignment; the largest such value if it would wrap.
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return SaturatingAdd(value, alignment - 1) & ~(alignment - 1);
}

bool BlockCompressed(uint32_t format)
{
    return (format >= 70 && format <= 84) || (format >= 94 && format <= 99);
}

// The part of the data from `offset`, at most `size` bytes; empty when the offset lies past the data. A host
// may keep it: of initial bytes it holds only its own, not the whole resource's.
Qor::ByteView Part(const Qor::ByteView& data, uint64_t offset, uint64_t size)
{
    if (offset >= data.Size())
        return {};
    return utility::NarrowedView(data, offset, std::min(size, data.Size() - offset));
}

} // namespace

void Handlers::ReportResourceContents(Builder& builder, const D3DResource& resource, bool sendContents)
{
    QOR_LOG_FUNCTION_TOKEN();
    IUsageGraphBuilder* host = builder.m_usageGraph.get();
    if (!host)
        return;
    const D3DResourceDesc& desc = resource.Desc();
    const ObjectKey key{builder.m_classResource, resource.ID()};
    if (desc.Dimension == 0 || desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
    {
        if (!sendContents)
            return;
        Qor::ByteView data = resource.Data();
        // Bytes past the buffer's width belong to no part of it.
        if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER && data.Size() > desc.Width)
        {
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "contents of buffer " + std::to_string(resource.ID()) + " hold " +
                                   std::to_string(data.Size()) + " bytes, more than its width of " +
                                   std::to_string(desc.Width) + "; the rest is cut");
            data = Qor::ByteView(data, 0, desc.Width);
        }
        host->AddBufferData(key, 0, data, 0xFFFFFFFF);
        char layout[1000];
        Qor::Names::FormatByTable(Qor::Names::kD3D12_TEXTURE_LAYOUT_Names, static_cast<int32_t>(desc.Layout),
                                  layout, sizeof layout);
        PropertyValue value;
        value.text = layout;
        host->SetProperty(key, "Layout", value);
        return;
    }
    if (desc.Dimension > D3D12_RESOURCE_DIMENSION_TEXTURE3D)
        return;
    // No subresource of a texture without rows or slices: its sizes would wrap below.
    if (desc.Height == 0 || desc.DepthOrArraySize == 0)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "texture " + std::to_string(resource.ID()) + " has height " +
                               std::to_string(desc.Height) + " and depth or array size " +
                               std::to_string(desc.DepthOrArraySize) + "; no image of it is sent");
        return;
    }
    const uint32_t mips = desc.MipLevels ? desc.MipLevels : mipchain::FullChain(desc.Width, desc.Height);
    // Never null: a format the tables do not know finds the undefined format.
    const Qor::PixelFormat* format = Qor::FindPixelFormatForDxgi(desc.Format);
    const bool compressed = BlockCompressed(desc.Format);
    const bool volume = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    const uint32_t slices = volume ? 1 : desc.DepthOrArraySize;
    const Qor::ByteView data = sendContents ? resource.Data() : Qor::ByteView();
    uint64_t at = 0;
    for (uint32_t s = 0; s < slices; ++s)
    {
        uint64_t w = desc.Width;
        uint64_t h = desc.Height;
        uint64_t d = volume ? desc.DepthOrArraySize : 1;
        for (uint32_t m = 0; m < mips; ++m)
        {
            uint64_t rowPitch = 0;
            uint64_t slicePitch = 0;
            Qor::ComputeDxgiFormatPitch(desc.Format, w, h, rowPitch, slicePitch, 0);
            const uint64_t rows = compressed ? (h + 3) / 4 : h;
            if (rowPitch % kRowPitchAlignment)
            {
                rowPitch = AlignUp(rowPitch, kRowPitchAlignment);
                slicePitch = rowPitch * rows;
            }
            const uint64_t firstRow = format->ByteSize(0, {static_cast<int64_t>(w), 1});
            const uint64_t used = SaturatingAdd(firstRow, (rows - 1) * rowPitch);
            for (uint64_t z = 0; z < d; ++z)
            {
                const Qor::ByteView bytes = Part(data, at, used);
                const auto slice = static_cast<uint32_t>(volume ? z : s);
                const Qor::PixelImage image(format, bytes, {static_cast<int64_t>(w), static_cast<int64_t>(h)},
                                            static_cast<int64_t>(rowPitch), false);
                const Qor::PixelPlane& plane = image.Plane(0);
                host->AddImageData(
                    key, m, slice, plane.m_data,
                    ImageExtent{static_cast<uint32_t>(plane.m_width), static_cast<uint32_t>(plane.m_height)},
                    static_cast<uint64_t>(plane.m_rowPitch));
                at = SaturatingAdd(at, z + 1 < d ? slicePitch : used);
            }
            at = AlignUp(at, kMipAlignment);
            if (w == 1 && h == 1 && d == 1)
                break;
            w = std::max<uint64_t>(1, w / 2);
            h = std::max<uint64_t>(1, h / 2);
            d = std::max<uint64_t>(1, d / 2);
        }
    }
    if (desc.SampleCount != 0)
    {
        PropertyValue samples;
        samples.kind = 3;
        samples.value = desc.SampleCount;
        host->SetProperty(key, "Samples", samples);
    }
}

} // namespace vastel
