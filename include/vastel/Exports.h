// The functions libvastel.so exports by their plain names, and their types for a host that resolves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vastel/ErgRecords.h"
#include "vastel/Export.h"
#include "vastel/IAPIRegion.h"
#include "vastel/IDXFactory.h"
#include "vastel/IDXFrameFile.h"

namespace vastel
{

// What the shader tools could load: without the D3D compiler module, shaders have no disassembly or
// reflection, so their listings, register ranges and constant buffers are missing.
struct ShaderToolsState
{
    bool compilerLoaded = false;
    std::vector<std::string> compilerPaths; // the absolute paths looked at for the module, in order
};

} // namespace vastel

// Threads. Every export may be called on any thread, and on several at once. Frame files are independent of
// one another: frame files of the same capture or of different ones may be made, opened, built, described,
// queried and destroyed on different threads at the same time, each answering as if it were alone. One frame
// file, with what it hands out (its regions and call lists, the objects the erg queries return), is used by
// one thread at a time: the host serialises the calls on it and may move it between threads. Call objects are
// complete when GetAPICalls returns and are then only read, so any thread may read them. The erg queries and
// GetFrameFileCounts act on the frame file their argument belongs to, under the same rule. The factory slot
// of CreateDXFactory is the caller's: threads that share one slot fill it one at a time.
extern "C"
{
    // Stores a new factory in *factory and destroys the one it held; false only for a null slot.
    VASTEL_API bool CreateDXFactory(vastel::IDXFactory** factory);
    VASTEL_API void GetTexturesAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                     std::vector<vastel::ErgTexture>& out);
    // Returns a vastel::ErgShadersResult.
    VASTEL_API int GetShadersAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                   std::vector<vastel::ErgShader>& out);
    // The shaders GetShadersAtErg answers, in its order, each without its code: no listing is copied or made.
    // Returns a vastel::ErgShadersResult.
    VASTEL_API int GetShaderSummariesAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                           std::vector<vastel::ErgShaderSummary>& out);
    VASTEL_API int GetGeometryAtErg(std::shared_ptr<vastel::IAPIRegion> erg, vastel::ErgGeometry* out);
    VASTEL_API void GetConstantBuffersAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                            std::vector<vastel::ErgConstantBuffer>& out);
    // Fills the first two fields of *out (16 bytes, the struct's first form) for a frame file this library
    // made; false (and those fields zeroed) for anything else.
    VASTEL_API bool GetFrameFileCounts(const vastel::IDXFrameFile* file, vastel::FrameFileCounts* out);
    // Fills *out with the shader tools' state, loading them first if nothing has yet; false for a null out.
    VASTEL_API bool GetShaderToolsState(vastel::ShaderToolsState* out);
    // Stores in *out how many log lines a logger of this library could not write in its folder since the
    // process started (a full disk, a folder it refused); a host asks once its logger is closed, so that it
    // does not say the lines were kept when they were not. False for a null out.
    VASTEL_API bool GetLogLinesNotWritten(uint64_t* out);
    // The same for every whole field that `size` bytes hold (a host passes sizeof(vastel::FrameFileCounts)
    // of its header), writing no byte past them; false too for a size that does not hold the first form.
    VASTEL_API bool GetFrameFileCountsOfSize(const vastel::IDXFrameFile* file, vastel::FrameFileCounts* out,
                                             size_t size);
}

using CreateDXFactoryFunction = decltype(&CreateDXFactory);
using GetTexturesAtErgFunction = decltype(&GetTexturesAtErg);
using GetShadersAtErgFunction = decltype(&GetShadersAtErg);
using GetShaderSummariesAtErgFunction = decltype(&GetShaderSummariesAtErg);
using GetGeometryAtErgFunction = decltype(&GetGeometryAtErg);
using GetConstantBuffersAtErgFunction = decltype(&GetConstantBuffersAtErg);
using GetFrameFileCountsFunction = decltype(&GetFrameFileCounts);
using GetShaderToolsStateFunction = decltype(&GetShaderToolsState);
using GetLogLinesNotWrittenFunction = decltype(&GetLogLinesNotWritten);
using GetFrameFileCountsOfSizeFunction = decltype(&GetFrameFileCountsOfSize);
