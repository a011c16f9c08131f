// The functions libvastel.so exports by their plain names, and their types for a host that resolves them.
#pragma once

#include <memory>
#include <vector>

#include "vastel/ErgRecords.h"
#include "vastel/Export.h"
#include "vastel/IAPIRegion.h"
#include "vastel/IDXFactory.h"
#include "vastel/IDXFrameFile.h"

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
    VASTEL_API void GetShadersAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                    std::vector<vastel::ErgShader>& out);
    VASTEL_API int GetGeometryAtErg(std::shared_ptr<vastel::IAPIRegion> erg, vastel::ErgGeometry* out);
    VASTEL_API void GetConstantBuffersAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                            std::vector<vastel::ErgConstantBuffer>& out);
    // Fills *out for a frame file this library made; false (and *out zeroed) for anything else.
    VASTEL_API bool GetFrameFileCounts(const vastel::IDXFrameFile* file, vastel::FrameFileCounts* out);
}

using CreateDXFactoryFunction = decltype(&CreateDXFactory);
using GetTexturesAtErgFunction = decltype(&GetTexturesAtErg);
using GetShadersAtErgFunction = decltype(&GetShadersAtErg);
using GetGeometryAtErgFunction = decltype(&GetGeometryAtErg);
using GetConstantBuffersAtErgFunction = decltype(&GetConstantBuffersAtErg);
using GetFrameFileCountsFunction = decltype(&GetFrameFileCounts);
