// The four erg queries behind the exported functions: what one draw, dispatch, copy or clear used.
#pragma once

#include <memory>
#include <vector>

#include "vastel/ErgRecords.h"
#include "vastel/IAPIRegion.h"

namespace vastel
{

// None throws: a null, foreign or non-erg region, and objects missing from the object map, give an empty
// result and a log line; the shader query's result also says when it failed, and whether memory ran out
// (a listing not made is no empty listing).
void TexturesAtErg(const std::shared_ptr<IAPIRegion>& erg, std::vector<ErgTexture>& out);
ErgShadersResult ShadersAtErg(const std::shared_ptr<IAPIRegion>& erg, std::vector<ErgShader>& out);
// The same shaders without their code: nothing is copied and no listing is made.
ErgShadersResult ShaderSummariesAtErg(const std::shared_ptr<IAPIRegion>& erg,
                                      std::vector<ErgShaderSummary>& out);
int GeometryAtErg(const std::shared_ptr<IAPIRegion>& erg, ErgGeometry* out);
void ConstantBuffersAtErg(const std::shared_ptr<IAPIRegion>& erg, std::vector<ErgConstantBuffer>& out);

class D3DShader;
ErgShader _MakeShaderEntry(uint64_t ergIndex, uint64_t callIndex, const D3DShader* shader);
ErgShaderSummary _MakeShaderSummary(uint64_t ergIndex, uint64_t callIndex, const D3DShader* shader);

} // namespace vastel
