// The inspector's shader view: a file of shader bytecode shown through the library's shader tools.
#pragma once

namespace inspector
{

// Runs the shader view when the arguments ask for it ("--shader FILE [--json]") and sets the exit status;
// false when they do not.
bool RunShaderView(int argc, char** argv, int& status);

} // namespace inspector
