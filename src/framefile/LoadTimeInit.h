// The frame file's load-time globals, built in the library's load order (src/library).
#pragma once

namespace vastel
{

// The process-wide empty answers (region list, object value) that host-facing lookups hand out by reference.
// The call category tables are constant data and need nothing.
void InitFrameFileTables();
// The one describe context of the process, empty until a frame file opens.
void InitDescribeContext();

} // namespace vastel
