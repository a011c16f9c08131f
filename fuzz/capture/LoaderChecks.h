// What every loader fuzz target checks of a loaded capture: its records, its views and its statuses.
#pragma once

#include "capture/CallInfo.h"
#include "capture/FrameDataLoader.h"

#include <google/protobuf/message.h>

#include <cstdlib>

namespace fuzz_loader
{

// The statuses a Load that read the capture may answer.
inline void CheckStatus(int status)
{
    if (vastel::LoadReadCapture(status) && status != vastel::kLoadOk && status != vastel::kLoadBadToken &&
        status != vastel::kLoadCutShort && status != vastel::kLoadDamagedRecords)
        std::abort();
}

// A view is the state's whole span or nothing, and every byte of it can be read.
inline void CheckView(const Qor::ByteView& view, uint64_t size)
{
    if (view.Empty())
        return;
    if (view.Size() != size || !view.Begin())
        std::abort();
    const uint8_t* begin = view.Begin();
    volatile uint8_t touch = begin[0];
    touch = begin[size - 1];
    (void)touch;
}

inline void Visit(const vastel::FrameDataLoader::CallList& calls)
{
    for (const auto& record : calls)
    {
        if (!record.message)
            continue; // a call whose token has no known message type keeps its place without one
        const vastel::CallInfo& info = vastel::FindCallInfo(record.token);
        if (info.self_of)
            (void)info.self_of(*record.message);
        (void)record.message->ByteSizeLong();
    }
}

inline void VisitCalls(const vastel::FrameDataLoader& loader)
{
    Visit(loader.GetPreFrameCalls1());
    Visit(loader.GetPreFrameCalls2());
    Visit(loader.GetFrameCalls());
}

// A resource named by several states is answered by the one its lookup finds; none is found when the
// reading stopped at a bad record, which leaves the index unbuilt.
inline void CheckStates(const vastel::FrameDataLoader& loader)
{
    for (const auto& state : loader.GetInitialResourceStates())
    {
        const auto* found = loader.FindInitialResourceState(state.resource());
        const Qor::ByteView view = loader.GetResourceData(state.resource());
        if (!found && !view.Empty())
            std::abort();
        if (found)
            CheckView(view, found->size());
    }
}

} // namespace fuzz_loader
