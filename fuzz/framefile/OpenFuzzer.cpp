// libFuzzer target: arbitrary bytes as a capture, opened as a host does (load, naming pass, replay, regions,
// every call described) and every erg asked the four erg queries.
#include "RecordingHost.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"

#include "ScratchCapture.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path;
    if (!fuzz_support::WriteScratchCapture("open", data, size, path))
        return 0;

    vastel::DXFrameFile frame(std::make_shared<statebuilder_test::RecordingHost>());
    const int status = frame.Open(path, true, size > 0 && (data[0] & 1) != 0);
    if (status != vastel::kFrameOk && status != vastel::kFrameIncomplete &&
        status != vastel::kFrameMissingMessage)
        return 0;
    frame.GetAPICalls(vastel::kPreFrameListA);
    frame.GetAPICalls(vastel::kPreFrameListB);
    for (const auto& erg : frame.GetAPIRegions(vastel::kRegionErg))
    {
        std::vector<vastel::ErgTexture> textures;
        std::vector<vastel::ErgShader> shaders;
        std::vector<vastel::ErgConstantBuffer> buffers;
        vastel::ErgGeometry geometry;
        vastel::TexturesAtErg(erg, textures);
        vastel::ShadersAtErg(erg, shaders);
        vastel::GeometryAtErg(erg, &geometry);
        vastel::ConstantBuffersAtErg(erg, buffers);
        // Sub-views stay inside their resource's contents.
        for (const auto& vb : geometry.vertexBuffers)
            if (vb.data.Size() > (uint64_t{1} << 40))
                __builtin_trap();
    }
    return 0;
}
