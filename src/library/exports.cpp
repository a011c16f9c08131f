// The functions libvastel.so exports by their plain names; no exception leaves them.
#include "vastel/Exports.h"

#include <exception>

#include "framefile/DXFactory.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "runtime/log/Log.h"
#include "shadertools/ShaderTools.h"
#include "vastel/Export.h"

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

    void GetShadersAtErg(std::shared_ptr<vastel::IAPIRegion> erg, std::vector<vastel::ErgShader>& out)
    {
        vastel::ShadersAtErg(erg, out);
        erg.reset();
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

    bool GetFrameFileCounts(const vastel::IDXFrameFile* file, vastel::FrameFileCounts* out)
    {
        if (!out)
        {
            QOR_LOG_ERROR("GetFrameFileCounts: no output");
            return false;
        }
        *out = {};
        const auto* frameFile = dynamic_cast<const vastel::DXFrameFile*>(file);
        if (!frameFile)
        {
            QOR_LOG_ERROR("GetFrameFileCounts: not a frame file of this library");
            return false;
        }
        out->unknownRecords = frameFile->Loader().GetUnknownCallCount();
        out->skippedCalls = frameFile->Builder().SkippedCallCount();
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
            QOR_LOG_ERROR(std::string("GetShaderToolsState failed: ") + error.what());
            *out = {};
            return false;
        }
    }
}
