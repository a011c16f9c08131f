// Empty stand-ins for the block-compressed group registrations; the real definitions override them.
#include "pixels/BlockCompressedRegistration.h"

// This file is the last member of the pixels archive, so an archive member with the real
// definitions is found first; the weak binding keeps a link with both from clashing.
namespace Qor
{

__attribute__((weak)) void DoAstcFormats() {}
__attribute__((weak)) void RegisterR1Format() {}
__attribute__((weak)) void DoBptcFormats() {}
__attribute__((weak)) void DoS3tcFormats() {}
__attribute__((weak)) void DoEtcFormats() {}

} // namespace Qor
