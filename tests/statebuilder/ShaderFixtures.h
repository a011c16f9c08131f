// The shader tools' compiler fixtures, as bytes and as text-format fields of a frame description.
#pragma once

#include <cstdio>
#include <string>

#include "../shadertools/FixtureSupport.h"
#include "QuotedBytes.h"

namespace statebuilder_test
{

// The bytecode of one of the compiler's header files among the shader tools' fixtures.
inline std::string FixtureBytecode(const std::string& name)
{
    const auto header =
        shadertools_test::ReadCompilerHeader(std::string(VASTEL_SHADER_FIXTURES) + "/" + name);
    return std::string(header.bytecode.begin(), header.bytecode.end());
}

using testsupport::Quoted;

} // namespace statebuilder_test
