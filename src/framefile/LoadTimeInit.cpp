// The frame file's load-time globals: made here in the stated order, destroyed at unload in reverse.
#include "framefile/LoadTimeInit.h"

#include "describe/DescribeContext.h"
#include "framefile/APIRegion.h"
#include "framefile/DXFrameFile.h"

namespace vastel
{

void InitFrameFileTables()
{
    EmptyObjectValue();
    NoAPIRegions();
}

void InitDescribeContext()
{
    // Each frame file owns its context; what lives process-wide is the empty name every lookup may return.
    DescribeContext{}.LookupObjectName(0);
}

} // namespace vastel
