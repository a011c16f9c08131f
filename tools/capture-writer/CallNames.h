// Call names of the call catalogue, for descriptions that name calls rather than tokens.
#pragma once

#include "CaptureDescription.h"

namespace vastel::capture_writer
{

// Resolves display names and message type names through the call catalogue and the message factory;
// resolves nothing when the library was built without the call tables.
CallResolver CatalogueResolver();

} // namespace vastel::capture_writer
