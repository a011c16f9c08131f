// Pixel-format contract shared with the host: records, stream interfaces, the format interface and lookups.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

#include "vastel/DataView.h"
#include "vastel/Export.h"

namespace Qor
{

// Bits 56..63: namespace (the API the value comes from); bits 0..55: the value within it.
using FormatKey = uint64_t;

inline constexpr uint64_t kFormatNamespaceInternal = 0;
inline constexpr uint64_t kFormatNamespaceOpenGlClient = 1;
inline constexpr uint64_t kFormatNamespaceOpenGlInternal = 2;
inline constexpr uint64_t kFormatNamespaceDxgi = 3;
inline constexpr uint64_t kFormatNamespaceVulkan = 4;

constexpr FormatKey MakeFormatKey(uint64_t space, uint64_t value)
{
    return (space << 56) | (value & 0x00FFFFFFFFFFFFFFull);
}
constexpr uint64_t FormatKeyNamespace(FormatKey key)
{
    return key >> 56;
}
constexpr uint64_t FormatKeyValue(FormatKey key)
{
    return key & 0x00FFFFFFFFFFFFFFull;
}
// OpenGL client formats: (pixel type << 16) | pixel format.
constexpr FormatKey MakeOpenGlClientFormatKey(uint32_t type, uint32_t format)
{
    return MakeFormatKey(kFormatNamespaceOpenGlClient, (uint64_t(type) << 16) | format);
}
constexpr FormatKey MakeOpenGlInternalFormatKey(uint32_t internalFormat)
{
    return MakeFormatKey(kFormatNamespaceOpenGlInternal, internalFormat);
}
constexpr FormatKey MakeDxgiFormatKey(uint32_t dxgiFormat)
{
    return MakeFormatKey(kFormatNamespaceDxgi, dxgiFormat);
}
constexpr FormatKey MakeVulkanFormatKey(uint32_t vkFormat)
{
    return MakeFormatKey(kFormatNamespaceVulkan, vkFormat);
}

// Exactly one of these per format, fixed with the format's class.
using FormatFlags = uint32_t;
inline constexpr FormatFlags kFormatFlagsNone = 0;
inline constexpr FormatFlags kFormatFlagsSrgb = 1;
inline constexpr FormatFlags kFormatFlagsInteger = 2;
inline constexpr FormatFlags kFormatFlagsTypeless = 4;
inline constexpr FormatFlags kFormatFlagsScaled = 8;

// Indexes every per-channel array (9 entries); channel masks have bit n set for channel n.
enum ChannelId : uint64_t
{
    kChannelNone = 0,
    kChannelRed = 1,
    kChannelGreen = 2,
    kChannelBlue = 3,
    kChannelAlpha = 4,
    kChannelDepth = 5,
    kChannelStencil = 6,
    kChannelIntensity = 7,
    kChannelLuminance = 8,
};
inline constexpr unsigned kChannelCount = 9;

// 1 selects the 2 x 2 test pattern; every other value clears the plane.
using FillPattern = uint64_t;
inline constexpr FillPattern kFillTestPattern = 1;
inline constexpr FillPattern kFillClear = 0;

class PixelFormat;

// Width and height; also a position {x, y}.
struct PixelExtent
{
    int64_t m_width = 0;
    int64_t m_height = 0;
};

// A plane's bytes (shared), its extent and row pitch (0: packed rows).
struct PixelPlane
{
    PixelPlane() = default;
    PixelPlane(const PixelPlane&) = default;
    PixelPlane& operator=(const PixelPlane&) = default;
    // Moving takes the source's share of the bytes and leaves its view empty.
    PixelPlane(PixelPlane&& other) noexcept
        : m_data(std::move(other.m_data)), m_width(other.m_width), m_height(other.m_height),
          m_rowPitch(other.m_rowPitch)
    {
        other.m_data.Reset();
    }
    PixelPlane& operator=(PixelPlane&& other) noexcept
    {
        if (this != &other)
        {
            m_data = std::move(other.m_data);
            other.m_data.Reset();
            m_width = other.m_width;
            m_height = other.m_height;
            m_rowPitch = other.m_rowPitch;
        }
        return *this;
    }

    ByteView m_data;
    int64_t m_width = 0;
    int64_t m_height = 0;
    int64_t m_rowPitch = 0;
};

// A format and up to four planes; the library fills plane 0 (plane 1 too for two-plane formats).
struct PixelImage
{
    PixelImage() = default;
    // One plane over data; a row pitch of 0 becomes the bytes of one packed row of the format.
    VASTEL_API PixelImage(const PixelFormat* format, const ByteView& data, const PixelExtent& extent,
                          int64_t rowPitch, bool flag);

    PixelPlane& Plane(uint64_t index) { return m_planes[index]; }
    const PixelPlane& Plane(uint64_t index) const { return m_planes[index]; }

    const PixelFormat* m_format = nullptr;
    PixelPlane m_planes[4];
    bool m_flag = false;
};

// The format-independent pixel of every stream: raw stored values by ChannelId, never normalised.
struct Pixel
{
    double m_value[kChannelCount] = {};
    const PixelFormat* m_format = nullptr;
    int64_t m_x = 0;
    int64_t m_y = 0;
};

// Smallest and largest raw value per ChannelId.
struct PixelRange
{
    double m_min[kChannelCount] = {};
    double m_max[kChannelCount] = {};
};

// Reads the pixels of one plane in row order. Slot order is shared with the host.
class IInputPixelStream
{
public:
    virtual PixelExtent Size() const = 0;
    virtual const Pixel& Read() = 0;
    virtual bool AtEnd() const = 0;
    virtual PixelExtent Position() const = 0;
    virtual void SetPosition(const PixelExtent& position) = 0;
    virtual void Reset() = 0;
    virtual const PixelFormat* Format() const = 0;
    virtual ~IInputPixelStream() = default;
};

// Writes pixels at the positions they carry. Slot order is shared with the host.
class IOutputPixelStream
{
public:
    virtual PixelExtent Size() const = 0;
    virtual bool Write(const Pixel& pixel) = 0;
    virtual const PixelFormat* Format() const = 0;
    virtual ~IOutputPixelStream() = default;
};

// One pixel format; a static singleton that lives until unload. Slot order is shared with the host. Formats
// are shared and never change once looked up: any thread may find and use them at any time (their tables are
// filled once, thread-safely, on first use). A stream belongs to one thread at a time.
class PixelFormat
{
public:
    virtual FormatKey Key() const = 0;
    virtual const char* Name() const = 0;
    virtual bool IsWritable() const = 0;
    virtual bool IsSrgb() const = 0;
    virtual bool IsInteger() const = 0;
    virtual bool IsTypeless() const = 0;
    virtual uint64_t PlaneCount() const = 0;
    virtual uint64_t ChannelMask() const = 0;
    virtual uint64_t FloatChannelMask() const = 0;
    virtual const uint64_t* Channels() const = 0;
    virtual const double* MinValues() const = 0;
    virtual const double* MaxValues() const = 0;
    virtual uint64_t ByteSize(uint64_t plane, const PixelExtent& extent) const = 0;
    virtual PixelExtent PlaneExtent(uint64_t plane, const PixelExtent& extent) const = 0;
    virtual const PixelFormat* InternalFormat() const = 0;
    virtual std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelImage& image) const = 0;
    virtual PixelRange ComputeRange(const PixelImage& image) const = 0;
    virtual std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelImage& image) const = 0;
    virtual void Fill(const PixelImage& image, FillPattern pattern) const = 0;
    virtual const std::type_info& PixelType() const = 0;
    virtual std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelPlane& plane) const = 0;
    virtual void ComputeRange(PixelRange& range, const PixelPlane& plane) const = 0;
    virtual std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelPlane& plane) const = 0;
    virtual void Fill(const PixelPlane& plane, FillPattern pattern) const = 0;

protected:
    // Formats are never deleted through this interface.
    ~PixelFormat() = default;
};

// The format registered under key, else the "UNDEFINED" format; never null, valid until unload.
VASTEL_API const PixelFormat* FindPixelFormat(FormatKey key);
// FindPixelFormat of the DXGI key of value (zero-extended).
VASTEL_API const PixelFormat* FindPixelFormatForDxgi(uint32_t dxgiFormat);

} // namespace Qor
