// PixelImage: one plane over a byte view, the row pitch defaulting to one packed row.
#include "vastel/PixelFormat.h"

namespace Qor
{

PixelImage::PixelImage(const PixelFormat* format, const ByteView& data, const PixelExtent& extent,
                       int64_t rowPitch, bool flag)
    : m_format(format->InternalFormat()), m_flag(flag)
{
    PixelPlane& plane = m_planes[0];
    plane.m_data = data;
    plane.m_width = extent.m_width;
    plane.m_height = extent.m_height;
    plane.m_rowPitch = rowPitch != 0 ? rowPitch : int64_t(m_format->ByteSize(0, {extent.m_width, 1}));
}

} // namespace Qor
