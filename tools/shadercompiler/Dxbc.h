// The DXBC container and what its parts say: resource definitions, signatures, statistics, token stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shadertools/DxbcContainer.h"

namespace vastel::dxbc
{

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

using Part = shadertools::DxbcPart;
using Container = shadertools::DxbcContainer;

struct ShaderType
{
    struct Member
    {
        std::string name;
        size_t type = 0;     // index into Reflection::types
        uint32_t offset = 0; // within the parent structure
    };

    uint32_t classCode = 0; // member class (D3D_SHADER_VARIABLE_CLASS)
    uint32_t typeCode = 0;  // D3D_SHADER_VARIABLE_TYPE
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t elements = 0;
    std::string name;
    std::vector<Member> members;
};

struct Variable
{
    std::string name;
    uint32_t startOffset = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    size_t type = 0; // index into Reflection::types
    std::vector<uint8_t> defaultValue;
    uint32_t startTexture = 0xFFFFFFFF, textureSize = 0, startSampler = 0xFFFFFFFF, samplerSize = 0;
};

struct ConstantBuffer
{
    std::string name;
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    std::vector<Variable> variables;
};

struct Binding
{
    std::string name;
    uint32_t type = 0;
    uint32_t returnType = 0;
    uint32_t dimension = 0;
    uint32_t numSamples = 0;
    uint32_t bindPoint = 0;
    uint32_t bindCount = 0;
    uint32_t flags = 0;
    uint32_t space = 0;
    uint32_t id = 0;
};

struct SignatureElement
{
    std::string name;
    uint32_t semanticIndex = 0;
    uint32_t register_ = 0;
    uint32_t systemValue = 0;
    uint32_t componentType = 0;
    uint8_t mask = 0;
    uint8_t rwMask = 0;
    uint32_t stream = 0;
    uint32_t minPrecision = 0;
};

// The class-linkage part: the classes a program may call through its interfaces, and its interface slots.
struct ClassLinkage
{
    struct ClassType
    {
        std::string name;
        uint32_t id = 0, constantBufferStride = 0, texture = 0, sampler = 0;
    };
    // A class instance the program names: its class type and where its data lives (0xFFFF: nowhere).
    struct ClassInstance
    {
        std::string name;
        uint32_t type = 0, constantBuffer = 0, constantBufferOffset = 0, texture = 0, sampler = 0;
    };
    struct Slot
    {
        uint32_t span = 0; // slots this record covers (an interface array covers several)
        std::vector<uint32_t> typeIds, tableIds;
    };

    bool present = false;
    uint32_t slotCount = 0;
    std::vector<ClassType> classTypes;
    std::vector<ClassInstance> classInstances;
    std::vector<Slot> slots;
};

// Instruction statistics as the compiler recorded them (all zero without a statistics part).
struct Statistics
{
    uint32_t values[37] = {};
    bool present = false;
};

struct Reflection
{
    uint32_t programType = 0; // 0 pixel, 1 vertex, 2 geometry, 3 hull, 4 domain, 5 compute
    uint32_t major = 0, minor = 0;
    uint32_t flags = 0;
    std::string creator;
    bool hasResourceDefinitions = false;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<Binding> bindings;
    std::vector<ShaderType> types;
    std::vector<SignatureElement> inputs, outputs, patchConstants;
    Statistics stats;
    ClassLinkage linkage;
    std::vector<uint32_t> tokens; // the shader's token stream (version token first), empty when absent
    // Values read from the declarations of the token stream.
    uint32_t threadGroup[3] = {};
    uint32_t gsInputPrimitive = 0, gsOutputTopology = 0, gsMaxOutputVertices = 0, gsInstances = 0;
    uint32_t inputControlPoints = 0, outputControlPoints = 0, tessDomain = 0, tessPartitioning = 0,
             tessOutputPrimitive = 0;
    bool sampleFrequency = false;
    bool debugLayerOnly = false; // printf, errorf or abort: the program runs only under the debug layer
    uint32_t tempRegisters = 0;
    uint64_t featureFlags = 0; // the features part: what the program needs beyond the shader model

    bool IsShaderModel51() const { return major > 5 || (major == 5 && minor >= 1); }
};

// Reads every part it knows; a part that does not fit its own extent is refused as a whole.
bool ReadReflection(const Container& container, Reflection& out, std::string* error = nullptr);

// The token stream of a container's SHEX or SHDR part, cut at its recorded length; empty when none.
std::vector<uint32_t> TokenStream(const Container& container);

} // namespace vastel::dxbc
