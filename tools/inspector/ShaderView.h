// The inspector's shader view: a file of shader bytecode shown through the library's shader tools.
#pragma once

#include <string>
#include <vector>

namespace inspector
{

// Shows the listing, reflection and bindings of the bytecode in path (as JSON when json is set); returns
// the exit status.
int RunShaderView(const std::string& path, bool json);

// The line that says the shader tools hold no D3D compiler module, with the paths it was looked for at.
std::string ShaderToolsMissingLine(const std::vector<std::string>& paths);

} // namespace inspector
