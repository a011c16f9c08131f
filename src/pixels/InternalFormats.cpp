// The seven internal formats: constant-initialised, registered at load, before any lookup.
#include "pixels/PixelFormatRegistry.h"
#include "pixels/PixelStructures.h"
#include "pixels/SimplePixelFormat.h"

namespace Qor
{
namespace
{

// The structure of the format every failed lookup answers: one byte, no channels.
struct empty_pixel
{
    uint8_t m_bytes[1];
};

} // namespace

// The channel list is all zeros, and since zero ends a channel list, a loop over it stops at once.
// Decode and Encode leave their targets as they were.
template <> struct PixelTraits<empty_pixel>
{
    static constexpr uint64_t kBytes = 1;
    static constexpr uint64_t kChannelMask = 0;
    static constexpr uint64_t kFloatChannelMask = 0;
    static constexpr uint64_t kChannels[9] = {};
    static constexpr double kMinValues[9] = {};
    static constexpr double kMaxValues[9] = {};
    static void Decode(double*, const uint8_t*) {}
    static void Encode(uint8_t*, const double*) {}
    struct Keys
    {
    };
    static void Load(Keys&, const uint8_t*) {}
    static void Accumulate(Keys&, Keys&, const uint8_t*) {}
    static void Store(PixelRange&, const Keys&, const Keys&) {}
};

namespace
{

template <FormatKey K, typename P>
using InternalFormat = PixelFormatCommon<K, kFormatFlagsNone, SimplePixelFormatBase<P>>;

// With constinit the build fails if one of these would need initialising at run time, so they are
// complete before any dynamic initialiser in another source file can use them.
constinit const InternalFormat<0, empty_pixel> kUndefined("UNDEFINED", NoRegistration{});
constinit const InternalFormat<1, R8G8B8A8UintPixel> kR8G8B8A8Unorm("R8G8B8A8_UNORM", NoRegistration{});
constinit const InternalFormat<2, B8G8R8A8UintPixel> kB8G8R8A8Unorm("B8G8R8A8_UNORM", NoRegistration{});
constinit const InternalFormat<3, R32G32B32A32FloatPixel> kR32G32B32A32Float("R32G32B32A32_FLOAT",
                                                                             NoRegistration{});
constinit const InternalFormat<4, R32UintPixel> kR32Uint("R32_UINT", NoRegistration{});
constinit const InternalFormat<5, R16UintPixel> kR16Uint("R16_UINT", NoRegistration{});
constinit const InternalFormat<6, R8UintPixel> kR8Uint("R8_UINT", NoRegistration{});

// Registration in the order 1 to 6, then 0.
bool RegisterInternalFormats()
{
    // Each format is an instantiation of its own type, so the casts give the braced list the
    // single element type it needs.
    for (const PixelFormat* format :
         {static_cast<const PixelFormat*>(&kR8G8B8A8Unorm), static_cast<const PixelFormat*>(&kB8G8R8A8Unorm),
          static_cast<const PixelFormat*>(&kR32G32B32A32Float), static_cast<const PixelFormat*>(&kR32Uint),
          static_cast<const PixelFormat*>(&kR16Uint), static_cast<const PixelFormat*>(&kR8Uint),
          static_cast<const PixelFormat*>(&kUndefined)})
        JoinPixelFormatRegistry(format->Key(), format);
    // The result carries no outcome; it only gives the static below a value to be initialised
    // from.
    return true;
}

} // namespace

void InitInternalPixelFormats()
{
    // A function-local static is initialised once, even when threads arrive together, so repeated
    // calls register nothing again.
    [[maybe_unused]] static const bool registered = RegisterInternalFormats();
}

// The format has static storage: the pointer is valid whether or not registration has run, and the
// caller must not delete it.
const PixelFormat* UndefinedPixelFormat()
{
    return &kUndefined;
}
const PixelFormat* InternalR32G32B32A32FloatFormat()
{
    return &kR32G32B32A32Float;
}

} // namespace Qor
