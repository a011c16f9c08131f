// Base classes of every format in the library: single-plane behaviour and the keyed, named finish.
#pragma once

#include "pixels/PixelFormatRegistry.h"
#include "vastel/PixelFormat.h"

namespace Qor
{

// Marker between the host interface and the library's format classes.
class IPixelFormatInternal : public PixelFormat
{
protected:
    ~IPixelFormatInternal() = default;
};

// A format whose bytes all lie in plane 0: image-level operations forward to plane 0.
class SinglePlanePixelFormat : public IPixelFormatInternal
{
public:
    uint64_t PlaneCount() const override { return 1; }
    PixelExtent PlaneExtent(uint64_t plane, const PixelExtent& extent) const override
    {
        return plane == 0 ? extent : PixelExtent{};
    }
    const PixelFormat* InternalFormat() const override { return this; }

    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelImage& image) const override
    {
        return CreateInputStream(image.Plane(0));
    }
    PixelRange ComputeRange(const PixelImage& image) const override
    {
        PixelRange range{};
        ComputeRange(range, image.Plane(0));
        return range;
    }
    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelImage& image) const override
    {
        return CreateOutputStream(image.Plane(0));
    }
    void Fill(const PixelImage& image, FillPattern pattern) const override { Fill(image.Plane(0), pattern); }

    using IPixelFormatInternal::ComputeRange;
    using IPixelFormatInternal::CreateInputStream;
    using IPixelFormatInternal::CreateOutputStream;
    using IPixelFormatInternal::Fill;

protected:
    ~SinglePlanePixelFormat() = default;
};

// Tag for the constant-initialised internal formats, which join the registry at load instead.
struct NoRegistration
{
};

// Finishes a format: key and flags are fixed with the class, the name is the one data member.
template <FormatKey KeyValue, FormatFlags FlagsValue, typename Base> class PixelFormatCommon : public Base
{
public:
    explicit PixelFormatCommon(const char* name) : m_name(name) { JoinPixelFormatRegistry(KeyValue, this); }
    constexpr PixelFormatCommon(const char* name, NoRegistration) : m_name(name) {}

    FormatKey Key() const override { return KeyValue; }
    const char* Name() const override { return m_name; }
    bool IsSrgb() const override { return FlagsValue == kFormatFlagsSrgb; }
    bool IsInteger() const override
    {
        return FlagsValue == kFormatFlagsInteger || FlagsValue == kFormatFlagsScaled;
    }
    bool IsTypeless() const override { return FlagsValue == kFormatFlagsTypeless; }

private:
    const char* m_name;
};

} // namespace Qor
