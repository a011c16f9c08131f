// Formats whose pixels span planes: plane formats and the two-plane depth-stencil format.
#pragma once

#include <tuple>

#include "pixels/SimplePixelFormat.h"

namespace Qor
{

// One plane of a multi-plane format: the plane-level operations of its structure, nothing else.
template <int, int, typename Base> class PlanePixelFormat final : public Base
{
public:
    // From here to the image-level Fill, the members give inert answers, because whole-image
    // questions belong to the enclosing format. Work on a plane goes through the overloads taking
    // a PixelPlane, inherited from Base.
    FormatKey Key() const override { return 0; }
    const char* Name() const override { return ""; }
    bool IsWritable() const override { return false; }
    bool IsSrgb() const override { return false; }
    bool IsInteger() const override { return false; }
    bool IsTypeless() const override { return false; }
    uint64_t PlaneCount() const override { return 0; }
    PixelExtent PlaneExtent(uint64_t, const PixelExtent&) const override { return {}; }
    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelImage&) const override { return nullptr; }
    PixelRange ComputeRange(const PixelImage&) const override { return {}; }
    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelImage&) const override
    {
        return nullptr;
    }
    // Overriding one overload hides the others of that name, so the using declarations below bring
    // the plane-level ones back; the enclosing format calls those.
    void Fill(const PixelImage&, FillPattern) const override {}

    using Base::ComputeRange;
    using Base::CreateInputStream;
    using Base::CreateOutputStream;
    using Base::Fill;
};

// Depth in plane 0 and stencil in plane 1, both at the full extent; read-only.
template <typename DepthPlane, typename StencilPlane>
class MultiplePlanePixelFormat : public IPixelFormatInternal
{
public:
    // Reads the two planes in step, one child stream for each, and merges their channels into a
    // single pixel.
    class MultiPlaneInputPixelStream final : public IInputPixelStream
    {
    public:
        MultiPlaneInputPixelStream(const MultiplePlanePixelFormat& format, const PixelImage& image)
            : m_format(image.m_format), m_flag(image.m_flag)
        {
            // The children are created from the stream's own copies of the planes, so the copying
            // has to come first.
            for (int i = 0; i < 4; ++i)
                m_planes[i] = image.m_planes[i];
            m_pixel.m_format = &format;
            // Only slots 0 and 1 are filled. Slots 2 and 3 stay null, which ends the loops over
            // the children below.
            m_children[0] = std::get<0>(format.m_planeFormats).CreateInputStream(m_planes[0]);
            m_children[1] = std::get<1>(format.m_planeFormats).CreateInputStream(m_planes[1]);
        }

        PixelExtent Size() const override { return {m_planes[0].m_width, m_planes[0].m_height}; }
        // Each call advances every child by one pixel. The reference returned is to the stream's
        // own pixel, which the next call overwrites, so a caller that needs the values longer must
        // copy them.
        const Pixel& Read() override
        {
            for (int i = 0; i < 4 && m_children[i]; ++i)
            {
                const Pixel& child = m_children[i]->Read();
                // The planes have the same extent and move together, so the position of the first
                // child stands for both.
                if (i == 0)
                {
                    m_pixel.m_x = child.m_x;
                    m_pixel.m_y = child.m_y;
                }
                // Only the channels the child's format lists are copied, up to the zero that ends
                // the list. Copying the whole child pixel would wipe out what the other plane
                // delivered.
                for (const uint64_t* c = m_children[i]->Format()->Channels(); *c != 0; ++c)
                    m_pixel.m_value[*c] = child.m_value[*c];
            }
            return m_pixel;
        }
        // Plane 0 alone decides the end. Without a stream for it the answer is true, so a loop
        // that tests this first reads nothing.
        bool AtEnd() const override { return !m_children[0] || m_children[0]->AtEnd(); }
        PixelExtent Position() const override
        {
            return m_children[0] ? m_children[0]->Position() : PixelExtent{};
        }
        void SetPosition(const PixelExtent& position) override
        {
            // All children must move to the same place, or later reads would pair the depth of one
            // pixel with the stencil of another.
            for (int i = 0; i < 4 && m_children[i]; ++i)
                m_children[i]->SetPosition(position);
        }
        void Reset() override
        {
            for (int i = 0; i < 4 && m_children[i]; ++i)
                m_children[i]->Reset();
        }
        const PixelFormat* Format() const override { return m_format; }

    private:
        const PixelFormat* m_format;
        PixelPlane m_planes[4];
        bool m_flag;
        std::unique_ptr<IInputPixelStream> m_children[4];
        Pixel m_pixel;
    };

    bool IsWritable() const override
    {
        // A PlanePixelFormat answers false here, so a format made of two of them is read-only.
        return std::get<0>(m_planeFormats).IsWritable() && std::get<1>(m_planeFormats).IsWritable();
    }
    uint64_t PlaneCount() const override { return 2; }
    uint64_t ChannelMask() const override
    {
        return std::get<0>(m_planeFormats).ChannelMask() | std::get<1>(m_planeFormats).ChannelMask();
    }
    uint64_t FloatChannelMask() const override
    {
        return std::get<0>(m_planeFormats).FloatChannelMask() |
               std::get<1>(m_planeFormats).FloatChannelMask();
    }
    const uint64_t* Channels() const override
    {
        // Built on the first call and then shared by every object of this instantiation, so the
        // returned array outlives the format object. The minimum and maximum below each hold a
        // table of their own in the same way.
        static const Limits limits = MakeLimits(*this);
        return limits.m_channels;
    }
    const double* MinValues() const override
    {
        static const Limits limits = MakeLimits(*this);
        return limits.m_min;
    }
    const double* MaxValues() const override
    {
        static const Limits limits = MakeLimits(*this);
        return limits.m_max;
    }
    uint64_t ByteSize(uint64_t plane, const PixelExtent& extent) const override
    {
        // A plane's format knows only its own single plane, so it is asked for plane 0 even when
        // it stores plane 1 of the image. Planes from 2 on have no bytes.
        if (plane == 0)
            return std::get<0>(m_planeFormats).ByteSize(0, extent);
        if (plane == 1)
            return std::get<1>(m_planeFormats).ByteSize(0, extent);
        return 0;
    }
    PixelExtent PlaneExtent(uint64_t plane, const PixelExtent& extent) const override
    {
        return plane < 2 ? extent : PixelExtent{};
    }
    const PixelFormat* InternalFormat() const override { return this; }
    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelImage& image) const override
    {
        return std::make_unique<MultiPlaneInputPixelStream>(*this, image);
    }
    PixelRange ComputeRange(const PixelImage& image) const override
    {
        // One range goes through both calls, so each plane adds its channels to the same result.
        PixelRange range{};
        std::get<0>(m_planeFormats).ComputeRange(range, image.Plane(0));
        std::get<1>(m_planeFormats).ComputeRange(range, image.Plane(1));
        return range;
    }
    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelImage& image) const override
    {
        // This picks the PixelPlane overload below, which returns null, so a caller gets no output
        // stream for any image.
        return CreateOutputStream(image.Plane(0));
    }
    void Fill(const PixelImage& image, FillPattern pattern) const override
    {
        // Both planes receive the same pattern, each through its own format's plane-level Fill.
        // This does not consult IsWritable.
        std::get<0>(m_planeFormats).Fill(image.Plane(0), pattern);
        std::get<1>(m_planeFormats).Fill(image.Plane(1), pattern);
    }
    const std::type_info& PixelType() const override { return typeid(std::tuple<DepthPlane, StencilPlane>); }
    // The members taking a single plane are inert here: one plane cannot supply both depth and
    // stencil, so this format works on whole images.
    std::unique_ptr<IInputPixelStream> CreateInputStream(const PixelPlane&) const override { return nullptr; }
    void ComputeRange(PixelRange&, const PixelPlane&) const override {}
    std::unique_ptr<IOutputPixelStream> CreateOutputStream(const PixelPlane&) const override
    {
        return nullptr;
    }
    void Fill(const PixelPlane&, FillPattern) const override {}

protected:
    // Being protected, it keeps this class a base only: an object of it cannot be declared alone
    // or deleted through a pointer to it.
    ~MultiplePlanePixelFormat() = default;

private:
    struct Limits
    {
        // Zeroed so that the list ends itself: channels start at 1, so at most kChannelCount - 1
        // entries are filled and a zero always follows.
        uint64_t m_channels[kChannelCount] = {};
        double m_min[kChannelCount] = {};
        double m_max[kChannelCount] = {};
    };
    static Limits MakeLimits(const MultiplePlanePixelFormat& format)
    {
        Limits limits;
        const uint64_t mask = format.ChannelMask();
        unsigned n = 0;
        // Turns the mask into an ascending list: bits 2 and 5 give 2, 5, 0. Channel 0 is left out
        // because zero is the end mark.
        for (uint64_t c = 1; c < kChannelCount; ++c)
            if (mask & (1ull << c))
                limits.m_channels[n++] = c;
        // Stencil first, then depth, so a channel both carried would keep the depth plane's limits.
        const PixelFormat& stencil = std::get<1>(format.m_planeFormats);
        const PixelFormat& depth = std::get<0>(format.m_planeFormats);
        for (const PixelFormat* plane : {&stencil, &depth})
            for (const uint64_t* c = plane->Channels(); *c != 0; ++c)
            {
                // Limits are indexed by channel number, not by place in the list: channel 5 has
                // its minimum at m_min[5] even when it is listed second. Channels that neither
                // plane has keep zero.
                limits.m_min[*c] = plane->MinValues()[*c];
                limits.m_max[*c] = plane->MaxValues()[*c];
            }
        return limits;
    }

    std::tuple<DepthPlane, StencilPlane> m_planeFormats;
};

} // namespace Qor
