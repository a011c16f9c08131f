// The inspector's shader view: a file of shader bytecode shown through the library's shader tools.
#pragma once

#include <string>

namespace inspector
{

// Shows the listing, reflection and bindings of the bytecode in path (as JSON when json is set); returns
// the exit status.
int RunShaderView(const std::string& path, bool json);

} // namespace inspector
