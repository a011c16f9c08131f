// The frame file's load-time globals, built in the library's load order (src/library).
#pragma once

namespace vastel
{

// The process-wide empty answers (region list, object value) that host-facing lookups hand out by reference.
// The call category tables are constant data and need nothing.
void InitFrameFileTables();
// The describe contexts' shared empty name (every frame file owns its own context).
void InitDescribeContext();

} // namespace vastel
