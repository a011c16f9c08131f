// The whole pipeline state at a draw or dispatch, read from the replayed objects its erg region finds.
#pragma once

#include "TextOut.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/ErgRecords.h"
#include "vastel/IAPIRegion.h"
#include "vastel/IDXFrameFile.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace inspector
{

// A DXGI format's name as the library's registry has it, or empty.
using FormatNamer = std::function<std::string(uint64_t dxgiFormat)>;

// Reads the command list as it stood at the erg's last call (the region's FindObject of its owner) and
// what it binds: the pipeline state's description, the root signature, the root arguments, the
// resolved shader bindings and the resources they name.
class DrawStateReader
{
public:
    DrawStateReader(const vastel::IAPIRegion& erg, const vastel::IDXFrameFile& frame, FormatNamer formatName);

    // False when the erg's object is no graphics command list; then every answer is empty.
    bool Found() const { return m_list != nullptr; }

    // Input assembler, rasterizer and output merger (graphics only), root signature, root arguments and
    // the shader bindings with their root-parameter index, register, space and visibility.
    nlohmann::ordered_json State(bool compute) const;

    // The id of the bound pipeline's shader of that stage type, or 0.
    uint64_t ShaderId(uint32_t type) const;

    // Adds to each constant buffer record (in the order the erg query answered) the binding it came
    // from and its first 32-bit words, or the root constants' values.
    void AddConstantBufferContents(nlohmann::ordered_json& records,
                                   const std::vector<vastel::ErgConstantBuffer>& buffers) const;

private:
    std::shared_ptr<vastel::D3DResource> Resource(uint64_t id) const;
    nlohmann::ordered_json ResourceRef(uint64_t id) const;
    nlohmann::ordered_json InputAssembler(const vastel::D3D12GraphicsPipelineState* pipeline) const;
    nlohmann::ordered_json Rasterizer(const vastel::D3D12GraphicsPipelineState* pipeline) const;
    nlohmann::ordered_json OutputMerger(const vastel::D3D12GraphicsPipelineState* pipeline) const;
    nlohmann::ordered_json Target(uint64_t resourceId, const vastel::D3DRenderTargetViewDesc* view,
                                  uint32_t pipelineFormat) const;
    nlohmann::ordered_json RootSignature(const vastel::D3D12RootSignature* signature) const;
    nlohmann::ordered_json RootArguments(bool compute) const;
    nlohmann::ordered_json ShaderBindings(bool compute) const;

    const vastel::IAPIRegion& m_erg;
    const vastel::IDXFrameFile& m_frame;
    FormatNamer m_formatName;
    std::shared_ptr<const vastel::D3D12GraphicsCommandList> m_list;
};

// A list's length as the text shows it: "3", or "64 of 100 shown" when the list was cut to its cap; with a
// noun, "3 parameters" or "64 of 100 parameters shown".
std::string Shown(const nlohmann::ordered_json& list, const nlohmann::ordered_json& count,
                  const std::string& noun = "");

// The text view of State's documents, draw after draw, at the erg's indentation. Consecutive draws mostly
// share their blocks (the pipeline, the root signature, the viewports): a block that holds, value for value
// and type for type, what the last draw's held is written from the text kept for it, not walked again.
class DrawStateText
{
public:
    DrawStateText() : m_scratch(m_scratchStream) {}
    void Write(const nlohmann::ordered_json& state, TextOut& out);

private:
    // The values a block's text was written from, and that text.
    struct Kept
    {
        std::vector<nlohmann::ordered_json> values;
        std::string text;
    };
    template <typename WriteText>
    void Block(Kept& kept, std::initializer_list<const nlohmann::ordered_json*> values, WriteText write,
               TextOut& out);

    std::ostringstream m_scratchStream;
    TextOut m_scratch;
    Kept m_inputAssembler, m_rasterizer, m_outputMerger, m_rootSignature, m_bindings;
};

// The words AddConstantBufferContents added to one constant buffer record, four to a line.
void WriteBufferWords(const nlohmann::ordered_json& buffer, TextOut& out);

} // namespace inspector
