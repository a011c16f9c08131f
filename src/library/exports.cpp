// The functions libvastel.so exports by their plain names; no exception leaves them.
#include "vastel/Exports.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "framefile/DXFactory.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "runtime/log/CLog.h"
#include "runtime/log/Log.h"
#include "shadertools/ShaderTools.h"
#include "vastel/Export.h"

// Gives a host plainly named entry points to create a factory, query what one frame-file region
// uses, and read load counts, unwritten log lines and shader-tool state. Each region query hands
// its work to the matching vastel function and passes any result back unchanged. The others check
// their output pointer before writing and answer true or false, and all but the log-line query
// also log why they answered false. No state is held here: answers come from the arguments, the
// log or the shared ShaderTools instance.
extern "C"
{

    bool CreateDXFactory(vastel::IDXFactory** factory)
    {
        if (!factory)
        {
            QOR_LOG_ERROR("CreateDXFactory: no factory slot");
            return false;
        }
        try
        {
            // The slot must hold null or a factory the caller gives up, because what it points to
            // is deleted. The new factory is built before the old one goes, so if construction
            // throws, the slot still holds the old one.
            vastel::IDXFactory* previous = *factory;
            *factory = new vastel::DXFactory;
            delete previous;
            return true;
        }
        catch (const std::exception& error)
        {
            QOR_LOG_ERROR(std::string("CreateDXFactory failed: ") + error.what());
            return false;
        }
    }

    // The region is taken by value and released before returning, as the host expects.
    void GetTexturesAtErg(std::shared_ptr<vastel::IAPIRegion> erg, std::vector<vastel::ErgTexture>& out)
    {
        vastel::TexturesAtErg(erg, out);
        erg.reset();
    }

    int GetShadersAtErg(std::shared_ptr<vastel::IAPIRegion> erg, std::vector<vastel::ErgShader>& out)
    {
        // The result waits in a local so that the region can be released before the return.
        const int result = vastel::ShadersAtErg(erg, out);
        erg.reset();
        return result;
    }

    int GetShaderSummariesAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                std::vector<vastel::ErgShaderSummary>& out)
    {
        const int result = vastel::ShaderSummariesAtErg(erg, out);
        erg.reset();
        return result;
    }

    int GetGeometryAtErg(std::shared_ptr<vastel::IAPIRegion> erg, vastel::ErgGeometry* out)
    {
        const int result = vastel::GeometryAtErg(erg, out);
        erg.reset();
        return result;
    }

    void GetConstantBuffersAtErg(std::shared_ptr<vastel::IAPIRegion> erg,
                                 std::vector<vastel::ErgConstantBuffer>& out)
    {
        vastel::ConstantBuffersAtErg(erg, out);
        erg.reset();
    }

    bool GetFrameFileCountsOfSize(const vastel::IDXFrameFile* file, vastel::FrameFileCounts* out, size_t size)
    {
        // The smallest output accepted is two 64-bit fields, 16 bytes. A size of 20 passes and is
        // rounded down to 16; a size larger than the library's struct is cut to that struct, so
        // the host's further bytes stay untouched.
        constexpr size_t kFirstForm = 2 * sizeof(uint64_t);
        if (!out || size < kFirstForm)
        {
            QOR_LOG_ERROR("GetFrameFileCounts: no output, or one of " + std::to_string(size) + " bytes");
            return false;
        }
        // Only whole fields, and never past the size the host's struct has.
        const size_t filled =
            std::min(size, sizeof(vastel::FrameFileCounts)) / sizeof(uint64_t) * sizeof(uint64_t);
        vastel::FrameFileCounts counts{};
        // The cast yields null for a null file as well as for an object of another class.
        const auto* frameFile = dynamic_cast<const vastel::DXFrameFile*>(file);
        if (frameFile)
        {
            const vastel::LoadDamage& damage = frameFile->Loader().GetDamage();
            counts.unknownRecords = damage.unknown_calls;
            counts.skippedCalls = frameFile->Builder().SkippedCallCount();
            counts.unparsedCalls = damage.unparsed_calls;
            counts.unparsedRecords = damage.unparsed_records;
            counts.unsectionedCalls = damage.unsectioned_calls;
            counts.unknownRecordKinds = damage.unknown_record_kinds;
            counts.missingEnds = damage.missing_ends;
            counts.missingEmbeddedBlocks = damage.missing_embedded_blocks;
        }
        // Copied before the failure is reported, so a host that ignores the false still reads
        // zeros.
        std::memcpy(out, &counts, filled);
        if (!frameFile)
        {
            QOR_LOG_ERROR("GetFrameFileCounts: not a frame file of this library");
            return false;
        }
        return true;
    }

    bool GetLogLinesNotWritten(uint64_t* out)
    {
        if (!out)
            return false;
        *out = Qor::CLog::LinesNotWritten();
        return true;
    }

    bool GetShaderToolsState(vastel::ShaderToolsState* out)
    {
        if (!out)
        {
            QOR_LOG_ERROR("GetShaderToolsState: no output");
            return false;
        }
        try
        {
            const vastel::shadertools::ShaderTools& tools = vastel::shadertools::ShaderTools::Instance();
            out->compilerLoaded = tools.CompilerLoaded();
            out->compilerPaths = tools.CompilerPathsTried();
            return true;
        }
        catch (const std::exception& error)
        {
            // Copying the paths can throw after compilerLoaded was set, so the output is reset as
            // a whole.
            QOR_LOG_ERROR(std::string("GetShaderToolsState failed: ") + error.what());
            *out = {};
            return false;
        }
    }

    bool GetFrameFileCounts(const vastel::IDXFrameFile* file, vastel::FrameFileCounts* out)
    {
        // This form carries no size, so only the first 16 bytes may be written, even where
        // FrameFileCounts is longer.
        return GetFrameFileCountsOfSize(file, out, 2 * sizeof(uint64_t));
    }
}
