// Native D3D12 descriptions used by the reflection tests and benchmarks: a full graphics pipeline and a root
// signature.
#pragma once

#include <cstdint>

#ifndef _WIN32
#include <winadapter.h>
#endif
#include <d3d12.h>

#include "reflection/D3D12TypeTable.h"

namespace ReflectionTest
{

using namespace Qor::Reflection;

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Repeated calls give the same object for an entry, which ExpectSameValue needs
// because it compares descriptions by address. An entry that is no structure raises
// std::out_of_range.
inline const StructureInfo& Described(D3D12Type entry)
{
    static const D3D12TypeTable table;
    return table.Structure(entry);
}

// A full graphics pipeline description: shaders, stream output, blend targets, input layout.
struct GraphicsPipeline
{
    // The description below points into these arrays, so they must live as long as it does.
    // Members are initialised in declaration order, so the arrays are filled before the
    // constructor body takes their addresses.
    uint8_t vs[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t ps[4] = {9, 8, 7, 6};
    // The name lengths enter the expected blob sizes: 12 and 9 bytes with terminators give tails
    // of 28 and 25. The two entries also differ in every field, so a mixed-up index shows.
    D3D12_SO_DECLARATION_ENTRY so[2] = {{0, "SV_POSITION", 0, 0, 4, 0}, {1, "TEXCOORD", 3, 1, 2, 1}};
    UINT strides[1] = {24};
    D3D12_INPUT_ELEMENT_DESC elements[2] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"NORMAL", 1, DXGI_FORMAT_R16G16B16A16_SNORM, 1, 12, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA,
         3}};
    // Value-initialised, so whatever the constructor leaves alone, such as the other shaders and
    // the cached pipeline, is zero and null.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};

    GraphicsPipeline()
    {
        // A made-up address that must not be followed. The graphics description registers this
        // field as a plain 64-bit value with a pointer hint, so only the number is read.
        desc.pRootSignature = reinterpret_cast<ID3D12RootSignature*>(uintptr_t{0x1234});
        desc.VS = {vs, sizeof vs};
        desc.PS = {ps, sizeof ps};
        desc.StreamOutput = {so, 2, strides, 1, 1};
        desc.BlendState.IndependentBlendEnable = TRUE;
        // All eight targets get distinct contents: the write mask runs from 15 down to 8 and
        // blending is on for even indices.
        for (UINT i = 0; i < 8; ++i)
            desc.BlendState.RenderTarget[i] = {i % 2 == 0,
                                               FALSE,
                                               D3D12_BLEND_SRC_ALPHA,
                                               D3D12_BLEND_INV_SRC_ALPHA,
                                               D3D12_BLEND_OP_ADD,
                                               D3D12_BLEND_ONE,
                                               D3D12_BLEND_ZERO,
                                               D3D12_BLEND_OP_MAX,
                                               D3D12_LOGIC_OP_NOOP,
                                               static_cast<UINT8>(15 - i)};
        desc.SampleMask = 0xFFFFFFFF;
        // The negative depth bias exercises a signed field, and the two fractions are exact in
        // binary.
        desc.RasterizerState = {D3D12_FILL_MODE_SOLID,
                                D3D12_CULL_MODE_BACK,
                                TRUE,
                                -7,
                                0.5f,
                                2.25f,
                                TRUE,
                                FALSE,
                                FALSE,
                                0,
                                D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON};
        desc.DepthStencilState.DepthEnable = TRUE;
        desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
        desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
        desc.DepthStencilState.StencilReadMask = 0xF0;
        // Only the back face is set, so confusing it with the zeroed front face would change a
        // value.
        desc.DepthStencilState.BackFace.StencilFunc = D3D12_COMPARISON_FUNC_GREATER;
        desc.InputLayout = {elements, 2};
        desc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF;
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        // Two targets are in use, but the format array keeps eight entries, and the blob tests
        // expect all eight to be readable.
        desc.NumRenderTargets = 2;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.RTVFormats[1] = DXGI_FORMAT_R16G16B16A16_FLOAT;
        desc.DSVFormat = DXGI_FORMAT_D32_FLOAT;
        desc.SampleDesc = {4, 1};
        desc.NodeMask = 1;
        desc.Flags = D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG;
    }
    // A copy would keep pointing into the arrays of the original. Declaring this also suppresses
    // the implicit move.
    GraphicsPipeline(const GraphicsPipeline&) = delete;
};

// A root signature with every parameter kind and two static samplers.
struct RootSignature
{
    D3D12_DESCRIPTOR_RANGE ranges[2] = {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 4, 0, 0, 0},
                                        {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 1, 3, 4}};
    // The parameter structure holds a union, so each entry has to be filled through the member its
    // ParameterType selects.
    D3D12_ROOT_PARAMETER parameters[5]{};
    D3D12_STATIC_SAMPLER_DESC samplers[2]{};
    D3D12_ROOT_SIGNATURE_DESC desc{};

    RootSignature()
    {
        parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameters[0].DescriptorTable = {2, ranges};
        parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        // Register 3, space 1 and 16 values. Visibility is left at zero, which is
        // D3D12_SHADER_VISIBILITY_ALL.
        parameters[1].Constants = {3, 1, 16};
        // Types 2, 3 and 4 are the constant buffer, shader resource and unordered access views,
        // which share the Descriptor member. The index sets the numbers too: parameter 3 gets
        // register 13 in space 3.
        for (int i = 2; i < 5; ++i)
        {
            parameters[i].ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(i);
            parameters[i].Descriptor = {static_cast<UINT>(10 + i), static_cast<UINT>(i)};
            parameters[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        }
        // The three address modes differ, so swapped neighbours would be noticed.
        samplers[0] = {D3D12_FILTER_ANISOTROPIC,
                       D3D12_TEXTURE_ADDRESS_MODE_WRAP,
                       D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                       D3D12_TEXTURE_ADDRESS_MODE_BORDER,
                       -1.5f,
                       16,
                       D3D12_COMPARISON_FUNC_NEVER,
                       D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE,
                       0.0f,
                       1000.0f,
                       2,
                       0,
                       D3D12_SHADER_VISIBILITY_ALL};
        samplers[1] = samplers[0];
        // The register is the only difference between the two samplers, 2 against 3.
        samplers[1].ShaderRegister = 3;
        desc = {5, parameters, 2, samplers, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    }
    // Not copyable for the same reason as the pipeline: desc and the first parameter point into
    // this object.
    RootSignature(const RootSignature&) = delete;
};

} // namespace ReflectionTest
