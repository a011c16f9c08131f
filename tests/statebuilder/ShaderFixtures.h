// The shader tools' compiler fixtures, as bytes and as text-format fields of a frame description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../shadertools/DxbcAssembler.h"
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

// A pixel shader of `loops` nested loops after a move of `mark`: every line of its listing is indented one
// step more than the last, so a few kilobytes of bytecode list as megabytes, and each pair of arguments lists
// as a text of its own.
inline std::string NestedLoopsShader(uint32_t loops, uint32_t mark)
{
    using namespace shadertools_test;
    std::vector<uint32_t> body = {Op(54, 5), Masked(0, 1), 0, kImmediate, mark};
    body.insert(body.end(), loops, Op(48, 1));
    body.push_back(Op(62, 1));
    const std::vector<uint8_t> container = Container({{"SHEX", TokenBytes(Program(0x50, body))}});
    return std::string(container.begin(), container.end());
}

using testsupport::Quoted;

} // namespace statebuilder_test
