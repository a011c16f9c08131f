// The map from format key to format object that every format joins when it is constructed.
#pragma once

#include <map>

#include "vastel/PixelFormat.h"

namespace Qor
{

// Non-owning: every format is a static object that lives until unload.
using PixelFormatRegistry = std::map<FormatKey, const PixelFormat*>;

// Inserts the pair when the key is absent; the first format to join owns its key for good.
void JoinPixelFormatRegistry(FormatKey key, const PixelFormat* format);

// The registry after its one-time fill (runs the fill on the first call, thread-safe).
const PixelFormatRegistry& RegisteredPixelFormats();

// Constructs every OpenGL, DXGI and Vulkan format of the generated format table, uncompressed and
// block-compressed; each joins the registry as it is built.
void RegisterFormatTable();

// Joins the seven internal formats to the registry in their order (1 to 6, then 0), once; the library's
// load order runs it, and the registry's fill runs it first for code that never loaded the library.
void InitInternalPixelFormats();

// The internal format every failed lookup answers.
const PixelFormat* UndefinedPixelFormat();
// The internal "R32G32B32A32_FLOAT" format (key 3), the element format of synthetic positions.
const PixelFormat* InternalR32G32B32A32FloatFormat();

} // namespace Qor
