// The end-of-capture record that a benchmark's capture ends with, as every capture writer's does.
#pragma once

#include "capture/CaptureFormat.h"
#include "capture/CaptureStream.h"

#include "schema/common.pb.h"

namespace bench_support
{

// Without it a load answers that the capture was read only partly.
inline void WriteEndOfCapture(utility::CaptureStream& writer)
{
    serializer::proto::common::FunctionToken token;
    token.set_token(static_cast<uint64_t>(vastel::CaptureRecordKind::EndOfCapture));
    writer.WriteMessage(token);
}

} // namespace bench_support
