// The inspector's document of a capture, written as JSON or as text while the capture is visited.
#pragma once

#include "Escape.h"
#include "Options.h"
#include "UsageGraphHost.h"
#include "vastel/Exports.h"
#include "vastel/PixelFormat.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace inspector
{

// The erg-query exports, as resolved from the library.
struct Queries
{
    GetTexturesAtErgFunction textures = nullptr;
    GetShadersAtErgFunction shaders = nullptr;
    // The shaders without their code: what the views show of a shader but its listing.
    GetShaderSummariesAtErgFunction shaderSummaries = nullptr;
    GetGeometryAtErgFunction geometry = nullptr;
    GetConstantBuffersAtErgFunction constantBuffers = nullptr;
    // The library's pixel-format lookups (by format key, by DXGI value); null when it lacks them.
    const Qor::PixelFormat* (*formatByKey)(Qor::FormatKey) = nullptr;
    const Qor::PixelFormat* (*formatByDxgi)(uint32_t) = nullptr;
};

class GraphSpool;

// Writes the document as it visits the capture, as text or (options.json) as JSON. status: what opening
// returned; exitCode: what the program exits with, which the document's "status" repeats; graph: the
// notifications --graph prints (null without it); shaderTools: what the library's shader tools loaded (null
// when it cannot say), which says why a shader has no listing.
void WriteDocument(const Options& options, const Queries& queries, vastel::IDXFrameFile& frame,
                   const UsageGraphHost& host, GraphSpool* graph, int status, int exitCode,
                   const vastel::FrameFileCounts& counts, const nlohmann::ordered_json& shaderTools,
                   std::ostream& out);

// The ergs that are draws or dispatches, in frame order: draw N is the erg at position N.
std::vector<uint64_t> DrawErgs(vastel::IDXFrameFile& frame);

// Always valid JSON: bytes of a text that are not UTF-8 become U+FFFD, control characters are escaped.
std::string DumpJson(const nlohmann::ordered_json& document);

} // namespace inspector
