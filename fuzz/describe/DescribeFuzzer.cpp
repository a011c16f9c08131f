// libFuzzer target: arbitrary bytes as a call message of any catalogue call, described; and as event data.
#include "describe/Describe.h"
#include "describe/hand/HandWritten.h"

#include "capture/MessageFactory.h"
#include "capture/calls/CallTokens.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/message.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the call, the rest is its message on the wire.
    const uint16_t pick = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const uint64_t token = vastel::tokens::kAllCallTokens[pick % vastel::tokens::kCallCount];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    google::protobuf::Arena arena;
    google::protobuf::Message* message = vastel::CreateCallMessage(token, &arena);
    if (message && message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    {
        vastel::DescribeContext ctx;
        ctx.ResolveCpuDescriptor = [](uint64_t, uint64_t heap, uint64_t offset) { return heap ^ offset; };
        // A command-signature creation describes itself and stays collected; one address is mapped.
        vastel::describe::CollectCommandSignatureCall(token, *message, ctx);
        ctx.ResourceId2Address[pick] = size;
        CallParam root;
        CallParamWriter writer(root);
        DescribeCallByToken(token, *message, writer, ctx);
        if (!writer.AtRoot() || writer.current != &root)
            std::abort();
    }
    const std::string name = vastel::describe::DecodeEventName(pick % 4, bytes, pick);
    if (name.empty())
        std::abort();
    return 0;
}
