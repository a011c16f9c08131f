// host-example: a host in a few lines; opens a capture through libvastel.so and lists the frame's calls.
#include "vastel/Exports.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A top-level argument's value in one word; a structure or an array has its members as children instead.
static std::string ValueText(const CallParam& node)
{
    char number[32] = "{...}";
    if (node.kind == CallParamKind::Text)
        return node.text;
    if (node.kind == CallParamKind::Signed)
        std::snprintf(number, sizeof number, "%" PRId64, node.value.s);
    else if (node.kind == CallParamKind::Unsigned)
        std::snprintf(number, sizeof number, "0x%" PRIx64, node.value.u);
    else if (node.kind == CallParamKind::Float)
        std::snprintf(number, sizeof number, "%g", node.value.f);
    return number;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CAPTURE\n", argv[0]);
        return 2;
    }
    vastel::IDXFactory* slot = nullptr;
    if (!CreateDXFactory(&slot))
        return 1;
    std::unique_ptr<vastel::IDXFactory> factory(slot); // the host owns the factory
    // No usage-graph host: the frame is replayed all the same, and no one is told.
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(nullptr);
    const int status = frame->Open(argv[1], /*buildRegions=*/true, /*splitBarriers=*/false);
    // 4 and 6 keep what could be read; GetFrameFileCountsOfSize says what was not.
    if (status != vastel::kFrameOk && status != vastel::kFrameMissingMessage &&
        status != vastel::kFrameIncomplete)
    {
        std::fprintf(stderr, "%s: cannot open it (status %d)\n", argv[1], status);
        return 1;
    }
    const std::vector<std::shared_ptr<IAPICall>>& calls = frame->GetAPICalls(vastel::kFrameList);
    std::printf("%zu frame calls\n", calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        std::printf("#%zu %s\n", i, calls[i]->Name());
        if (const std::vector<CallParam>* arguments = calls[i]->Arguments())
            for (const CallParam& argument : *arguments)
                std::printf("    %s = %s\n", argument.name.c_str(), ValueText(argument).c_str());
    }
    return status == vastel::kFrameOk ? 0 : 3;
}
