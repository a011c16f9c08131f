// The pipeline state at a draw or dispatch: read through the erg region's FindObject and the replayed
// objects' own accessors, shown as JSON and as text. Every count is captured, so every list is cut.
#include "DrawState.h"

#include "vastel/D3DDescriptor.h"

#include "Escape.h"
#include "Names.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace inspector
{
namespace
{

using Json = nlohmann::ordered_json;

// Lists longer than these are cut; the full count is shown beside them.
constexpr size_t kMaxInputElements = D3D12_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT;
// Bounds the scissor rectangles too; Rasterizer applies it to the two lists separately.
constexpr size_t kMaxViewports = D3D12_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
// Holds for one descriptor table at a time, not for the signature as a whole.
constexpr size_t kMaxRanges = 64;
// A valid root signature fits in 64 DWORDs, so it never holds more parameters than this.
constexpr size_t kMaxParameters = D3D12_MAX_ROOT_COST;
// Bounds two unrelated lists: the bindings the shaders use and the static samplers of a root
// signature.
constexpr size_t kMaxBindings = 256;
// More than a display cap: OutputMerger indexes the pipeline description's RTVFormats and
// RenderTarget arrays up to this bound, and those arrays have exactly this many elements.
constexpr size_t kMaxTargets = D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT;
// A constant buffer shows at most this many 32-bit words.
constexpr uint64_t kMaxWords = 64;

// The plain numbers are the D3D12_SHADER_VISIBILITY values. As with the tables below, the JSON
// carries the stored number beside the name, so a reader can still see a value that has no entry
// here.
constexpr Named kVisibilities[] = {{0, "all"},      {1, "vertex"}, {2, "hull"},          {3, "domain"},
                                   {4, "geometry"}, {5, "pixel"},  {6, "amplification"}, {7, "mesh"}};
// The numbers of D3D12_ROOT_PARAMETER_TYPE, which root parameters and root arguments share.
constexpr Named kParameterTypes[] = {{0, "table"}, {1, "constants"}, {2, "CBV"}, {3, "SRV"}, {4, "UAV"}};
// The numbers of D3D12_DESCRIPTOR_RANGE_TYPE. Their order differs from the root parameter types
// above: a CBV is 2 in both, but an SRV is 0 here and 3 there, so the two tables can't stand in
// for each other.
constexpr Named kRangeTypes[] = {{0, "SRV"}, {1, "UAV"}, {2, "CBV"}, {3, "sampler"}};
constexpr Named kFillModes[] = {{D3D12_FILL_MODE_WIREFRAME, "wireframe"}, {D3D12_FILL_MODE_SOLID, "solid"}};
constexpr Named kCullModes[] = {
    {D3D12_CULL_MODE_NONE, "none"}, {D3D12_CULL_MODE_FRONT, "front"}, {D3D12_CULL_MODE_BACK, "back"}};
// Serves the color factors and the alpha factors alike.
constexpr Named kBlends[] = {{D3D12_BLEND_ZERO, "zero"},
                             {D3D12_BLEND_ONE, "one"},
                             {D3D12_BLEND_SRC_COLOR, "source color"},
                             {D3D12_BLEND_INV_SRC_COLOR, "inverse source color"},
                             {D3D12_BLEND_SRC_ALPHA, "source alpha"},
                             {D3D12_BLEND_INV_SRC_ALPHA, "inverse source alpha"},
                             {D3D12_BLEND_DEST_ALPHA, "destination alpha"},
                             {D3D12_BLEND_INV_DEST_ALPHA, "inverse destination alpha"},
                             {D3D12_BLEND_DEST_COLOR, "destination color"},
                             {D3D12_BLEND_INV_DEST_COLOR, "inverse destination color"},
                             {D3D12_BLEND_SRC_ALPHA_SAT, "source alpha saturated"},
                             {D3D12_BLEND_BLEND_FACTOR, "blend factor"},
                             {D3D12_BLEND_INV_BLEND_FACTOR, "inverse blend factor"},
                             {D3D12_BLEND_SRC1_COLOR, "second source color"},
                             {D3D12_BLEND_INV_SRC1_COLOR, "inverse second source color"},
                             {D3D12_BLEND_SRC1_ALPHA, "second source alpha"},
                             {D3D12_BLEND_INV_SRC1_ALPHA, "inverse second source alpha"},
                             {D3D12_BLEND_ALPHA_FACTOR, "alpha factor"},
                             {D3D12_BLEND_INV_ALPHA_FACTOR, "inverse alpha factor"}};
constexpr Named kBlendOps[] = {{D3D12_BLEND_OP_ADD, "add"},
                               {D3D12_BLEND_OP_SUBTRACT, "subtract"},
                               {D3D12_BLEND_OP_REV_SUBTRACT, "reverse subtract"},
                               {D3D12_BLEND_OP_MIN, "min"},
                               {D3D12_BLEND_OP_MAX, "max"}};
constexpr Named kLogicOps[] = {{D3D12_LOGIC_OP_CLEAR, "clear"},
                               {D3D12_LOGIC_OP_SET, "set"},
                               {D3D12_LOGIC_OP_COPY, "copy"},
                               {D3D12_LOGIC_OP_COPY_INVERTED, "copy inverted"},
                               {D3D12_LOGIC_OP_NOOP, "no-op"},
                               {D3D12_LOGIC_OP_INVERT, "invert"},
                               {D3D12_LOGIC_OP_AND, "and"},
                               {D3D12_LOGIC_OP_NAND, "nand"},
                               {D3D12_LOGIC_OP_OR, "or"},
                               {D3D12_LOGIC_OP_NOR, "nor"},
                               {D3D12_LOGIC_OP_XOR, "xor"},
                               {D3D12_LOGIC_OP_EQUIV, "equivalent"},
                               {D3D12_LOGIC_OP_AND_REVERSE, "and reverse"},
                               {D3D12_LOGIC_OP_AND_INVERTED, "and inverted"},
                               {D3D12_LOGIC_OP_OR_REVERSE, "or reverse"},
                               {D3D12_LOGIC_OP_OR_INVERTED, "or inverted"}};
// The named comparisons start at 1 with never, so 0 has an entry of its own for a description
// whose comparison was left at zero.
constexpr Named kComparisons[] = {{0, "none"},
                                  {D3D12_COMPARISON_FUNC_NEVER, "never"},
                                  {D3D12_COMPARISON_FUNC_LESS, "less"},
                                  {D3D12_COMPARISON_FUNC_EQUAL, "equal"},
                                  {D3D12_COMPARISON_FUNC_LESS_EQUAL, "less or equal"},
                                  {D3D12_COMPARISON_FUNC_GREATER, "greater"},
                                  {D3D12_COMPARISON_FUNC_NOT_EQUAL, "not equal"},
                                  {D3D12_COMPARISON_FUNC_GREATER_EQUAL, "greater or equal"},
                                  {D3D12_COMPARISON_FUNC_ALWAYS, "always"}};
constexpr Named kStencilOps[] = {{D3D12_STENCIL_OP_KEEP, "keep"},
                                 {D3D12_STENCIL_OP_ZERO, "zero"},
                                 {D3D12_STENCIL_OP_REPLACE, "replace"},
                                 {D3D12_STENCIL_OP_INCR_SAT, "increment saturated"},
                                 {D3D12_STENCIL_OP_DECR_SAT, "decrement saturated"},
                                 {D3D12_STENCIL_OP_INVERT, "invert"},
                                 {D3D12_STENCIL_OP_INCR, "increment"},
                                 {D3D12_STENCIL_OP_DECR, "decrement"}};
constexpr Named kDepthWriteMasks[] = {{D3D12_DEPTH_WRITE_MASK_ZERO, "zero"},
                                      {D3D12_DEPTH_WRITE_MASK_ALL, "all"}};
constexpr Named kClassifications[] = {{D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, "per-vertex"},
                                      {D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA, "per-instance"}};
constexpr Named kConservative[] = {{D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF, "off"},
                                   {D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON, "on"}};
// The library's own numbering of what a shader parameter came through. It tells a CBV in a table
// from a CBV set directly in the root, which kParameterTypes can't do, since there a table is one
// type whatever it holds.
constexpr Named kBindingKinds[] = {{vastel::ShaderParameter::RootConstants, "root constants"},
                                   {vastel::ShaderParameter::RootCBV, "root CBV"},
                                   {vastel::ShaderParameter::RootSRV, "root SRV"},
                                   {vastel::ShaderParameter::RootUAV, "root UAV"},
                                   {vastel::ShaderParameter::TableCBV, "table CBV"},
                                   {vastel::ShaderParameter::TableSRV, "table SRV"},
                                   {vastel::ShaderParameter::TableUAV, "table UAV"},
                                   {vastel::ShaderParameter::TableSampler, "table sampler"}};

// Enumerations a capture fills are read as their stored number, never loaded as the enumeration type.
template <typename E> uint32_t Raw(const E& value)
{
    // The copy below moves exactly four bytes, so an enumeration of another size has to fail to
    // compile rather than be cut or read past.
    static_assert(sizeof(E) == sizeof(uint32_t));
    uint32_t raw;
    // A capture can hold a number that is no enumerator. Copying the bytes keeps it as stored: a
    // cull mode of 77 comes out as 77 and is shown as that number.
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

std::string Hex32(uint32_t value)
{
    return Hex(value, 8);
}

// A float the way it round-trips: a JSON number, or a text for what JSON has no number for.
Json Float(float value)
{
    // JSON has no form for these values and the library would dump them as null, which would lose
    // which one it was. The NaN test comes first because NaN fails the comparison with zero and
    // would otherwise be called -inf. Whoever reads the result must therefore expect a text as
    // well as a number; Str handles both.
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    // A whole number of at most nine digits (most viewports, depths and factors) is written exactly, so it
    // reads back as itself.
    if (std::fabs(value) < 1e9f && std::trunc(value) == value)
        return static_cast<double>(value);
    // Nine significant digits, as printf's %.9g writes them, read back as the nearest double.
    char text[32];
    // Widening the float alone would show digits it never had. 0.1f is 0.10000000149011612 as a
    // double; nine digits give 0.100000001, and the double read back from that dumps as
    // 0.100000001, which still converts to the same float. The longest such text, with sign, point
    // and exponent, is well under 32 characters.
    const char* const end =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 9)
            .ptr;
    // The result needs no error check, since the text was written by to_chars just above. Both
    // functions ignore the locale, so a decimal comma can't get in between them.
    double read = 0;
    std::from_chars(text, end, read);
    return read;
}

// A JSON value as the text shows it: texts bare, numbers as the JSON library writes them.
std::string Str(const Json& value)
{
    // dump would put quotes round a text. That matters for the nan, inf and -inf that Float stores
    // as texts among numbers.
    return value.is_string() ? Escape(value.get_ref<const std::string&>()) : value.dump();
}

std::string Bool(const Json& value)
{
    // The type is asked first because get throws on a value that is no boolean; such a value reads
    // as false.
    return value.is_boolean() && value.get<bool>() ? "true" : "false";
}

// The register name a binding of this kind uses.
char RegisterLetter(uint32_t kind)
{
    // The letters are the HLSL register classes: b for constants, t for shader resources, u for
    // unordered access, s for samplers. The two SRV kinds take the default, and so does a kind
    // that is not listed.
    switch (kind)
    {
    case vastel::ShaderParameter::RootConstants:
    case vastel::ShaderParameter::RootCBV:
    case vastel::ShaderParameter::TableCBV:
        return 'b';
    case vastel::ShaderParameter::RootUAV:
    case vastel::ShaderParameter::TableUAV:
        return 'u';
    case vastel::ShaderParameter::TableSampler:
        return 's';
    default:
        return 't';
    }
}

char RangeLetter(uint32_t rangeType)
{
    // Indexed by D3D12_DESCRIPTOR_RANGE_TYPE, so the order must stay that of kRangeTypes: SRV,
    // UAV, CBV, sampler.
    static constexpr char kLetters[] = {'t', 'u', 'b', 's'};
    // The type comes from the capture, so it is checked before it becomes an index: 1 gives u, 9
    // gives a question mark.
    return rangeType < 4 ? kLetters[rangeType] : '?';
}

// The first words of a buffer's bytes, as hex and as float, and how many words it holds.
void AddWords(Json& record, const uint8_t* bytes, uint64_t size)
{
    // Bytes after the last whole word are left out: 10 bytes count as 2 words. With a size below 4
    // the loop doesn't run and bytes is not read, so a caller may pass null together with size 0.
    const uint64_t total = size / 4;
    Json hex = Json::array(), floats = Json::array();
    for (uint64_t i = 0; i < total && i < kMaxWords; ++i)
    {
        uint32_t word;
        // The bytes may start at any offset, so they are copied rather than read through a word
        // pointer. The second copy gives the same bits as a float: the word 3f800000 is 1.
        std::memcpy(&word, bytes + 4 * i, sizeof word);
        float value;
        std::memcpy(&value, &word, sizeof value);
        hex.push_back(Hex32(word));
        floats.push_back(Float(value));
    }
    // This is the number of words the buffer holds, not the number listed. A buffer of 1024 bytes
    // gets 256 here and 64 entries in both lists, from which Shown makes "64 of 256 shown".
    Add(record, "word_count", total);
    Add(record, "words_hex", std::move(hex));
    Add(record, "words_float", std::move(floats));
}

// The shader class is final, so a plain call would bind to the library's symbol, which a host that
// loads the library at run time does not link. A pointer to a virtual member holds the getter's place in
// the object's table, not its address, so a call through it dispatches through that table.
template <typename R> R ShaderGetter(const vastel::D3DShader& shader, R (vastel::D3DShader::*getter)() const)
{
    return (shader.*getter)();
}

// Tries one resource class. out is written only when the variant holds that class, so Resource can
// chain the calls and stop at the first that fits. The stored pointer is converted to the base
// class and shares ownership of the object.
template <typename T>
bool TakeResource(const Qor::CVariantSimpleFlavor& value, std::shared_ptr<vastel::D3DResource>& out)
{
    if (!value.Is<std::shared_ptr<T>>())
        return false;
    out = value.Get<std::shared_ptr<T>>();
    return true;
}

} // namespace

// Looks up the erg's own object once and keeps it if it is a graphics command list. Otherwise
// m_list stays empty, for which State returns null, ShaderId returns 0 and
// AddConstantBufferContents does nothing. The private readers of the state use m_list without a
// check and rely on State having made it.
DrawStateReader::DrawStateReader(const vastel::IAPIRegion& erg, const vastel::IDXFrameFile& frame,
                                 FormatNamer formatName)
    : m_erg(erg), m_frame(frame), m_formatName(std::move(formatName))
{
    const Qor::CVariantSimpleFlavor& value = erg.FindObject(erg.ObjectId());
    if (value.Is<std::shared_ptr<vastel::D3D12GraphicsCommandList>>())
        m_list = value.Get<std::shared_ptr<vastel::D3D12GraphicsCommandList>>();
}

// The object map holds each resource as its own class.
std::shared_ptr<vastel::D3DResource> DrawStateReader::Resource(uint64_t id) const
{
    // The empty pointer is the answer in three cases: the id is 0, meaning nothing is bound; the
    // variant found holds none of the four classes below; or it holds one with an empty pointer.
    // Callers must test the result before using it.
    std::shared_ptr<vastel::D3DResource> resource;
    if (id == 0)
        return resource;
    const Qor::CVariantSimpleFlavor& value = m_erg.FindObject(id);
    if (TakeResource<vastel::D3D12CommittedResource>(value, resource) ||
        TakeResource<vastel::D3D12PlacedResource>(value, resource) ||
        TakeResource<vastel::D3D12ReservedResource>(value, resource) ||
        TakeResource<vastel::D3D12SwapChainResource>(value, resource))
        return resource;
    return {};
}

// Starts the JSON for an object: its id as hex and, if the frame knows one, its name. The callers
// add their own members to it or merge it into an entry they have begun.
Json DrawStateReader::ResourceRef(uint64_t id) const
{
    Json out = Object("resource", Hex(id));
    // Room for what the callers add: a growing object copies its members (their keys are constant).
    WithRoom(out, 16);
    // The name is left out rather than written empty, so readers of the JSON have to ask whether
    // it is there, as Name does for the text.
    if (const std::string& name = m_frame.GetObjectName(id); !name.empty())
        Add(out, "name", name);
    return out;
}

// The id of the bound shader of one ShaderType, given as its number. 0 stands for each way of
// having none: no command list, no pipeline, or no shader of that type in the pipeline.
uint64_t DrawStateReader::ShaderId(uint32_t type) const
{
    if (!m_list)
        return 0;
    const vastel::D3DShader* shader = nullptr;
    // Compute shaders sit in a pipeline object of their own. For the other types, each stage of
    // the graphics pipeline is asked what type it is, instead of mapping the type to a stage here;
    // stages the pipeline lacks are null and are passed over.
    if (type == static_cast<uint32_t>(ShaderType::Compute))
        shader = m_list->ComputePipelineState() ? m_list->ComputePipelineState()->CS() : nullptr;
    else if (const vastel::D3D12GraphicsPipelineState* graphics = m_list->GraphicsPipelineState())
        for (const vastel::D3DShader* stage :
             {graphics->VS(), graphics->PS(), graphics->DS(), graphics->HS(), graphics->GS()})
            if (stage &&
                static_cast<uint32_t>(ShaderGetter<ShaderType>(*stage, &vastel::D3DShader::Type)) == type)
                shader = stage;
    return shader ? ShaderGetter<uint64_t>(*shader, &vastel::D3DShader::Id) : 0;
}

// Joins two sources: the input layout belongs to the pipeline, while topology, vertex buffers and
// index buffer are set on the command list. Without a pipeline the layout is shown as empty and
// the rest still appears.
Json DrawStateReader::InputAssembler(const vastel::D3D12GraphicsPipelineState* pipeline) const
{
    const uint32_t topology = Raw(m_list->PrimitiveTopology());
    Json out = Object("topology", topology, "topology_name", NameJson(kTopologies, topology));
    WithRoom(out, 8);
    Json elements = Json::array();
    uint32_t elementCount = 0;
    if (pipeline)
    {
        const D3D12_INPUT_LAYOUT_DESC& layout = pipeline->Desc().InputLayout;
        // A layout with a null array counts as empty whatever NumElements says, which also keeps
        // the loop from following the null pointer.
        elementCount = layout.pInputElementDescs ? layout.NumElements : 0;
        for (uint32_t i = 0; i < elementCount && i < kMaxInputElements; ++i)
        {
            const D3D12_INPUT_ELEMENT_DESC& e = layout.pInputElementDescs[i];
            const uint32_t format = Raw(e.Format);
            // The semantic name may be null and then becomes an empty text. The byte offset is
            // stored as it is, including the value that means append; the text view puts that into
            // words.
            elements.push_back(Object(
                "semantic", e.SemanticName ? e.SemanticName : "", "semantic_index", e.SemanticIndex, "format",
                format, "format_name", NameOrNull(m_formatName(format)), "input_slot", e.InputSlot,
                "aligned_byte_offset", e.AlignedByteOffset, "classification", Raw(e.InputSlotClass),
                "classification_name", NameJson(kClassifications, Raw(e.InputSlotClass)), "step_rate",
                e.InstanceDataStepRate));
        }
    }
    Add(out, "input_element_count", elementCount);
    Add(out, "input_elements", std::move(elements));
    Json vertexBuffers = Json::array();
    const std::vector<vastel::D3D12VertexBufferView>& views = m_list->VertexBuffersBySlot();
    for (size_t slot = 0; slot < views.size() && slot < D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++slot)
    {
        const vastel::D3D12VertexBufferView& view = views[slot];
        // Empty slots are skipped, so an entry's place in the list is not its slot. With buffers
        // in slots 0 and 2 the list has two entries, which is why each carries its slot number.
        if (view.Resource == 0)
            continue;
        Json entry = Object("slot", slot);
        WithRoom(entry, 6);
        // Merging the reference after the slot keeps the slot as the first member, since
        // ordered_json keeps members in the order they were added.
        entry.update(ResourceRef(view.Resource));
        Add(entry, "offset", view.Offset);
        Add(entry, "size", view.SizeInBytes);
        Add(entry, "stride", view.StrideInBytes);
        vertexBuffers.push_back(std::move(entry));
    }
    Add(out, "vertex_buffers", std::move(vertexBuffers));
    const vastel::D3D12IndexBufferView& index = m_list->IndexBuffer();
    // The key is present either way; null means that no index buffer is bound, and the text view
    // prints none for it.
    if (index.Resource == 0)
        Add(out, "index_buffer", nullptr);
    else
    {
        Json entry = ResourceRef(index.Resource);
        const uint32_t format = Raw(index.Format);
        Add(entry, "offset", index.Offset);
        Add(entry, "size", index.SizeInBytes);
        Add(entry, "format", format);
        Add(entry, "format_name", NameOrNull(m_formatName(format)));
        Add(out, "index_buffer", std::move(entry));
    }
    return out;
}

// Viewports and scissors come from the command list, everything after them from the pipeline
// description. The two counts are the full sizes, taken from the captured lists and not from the
// cut ones.
Json DrawStateReader::Rasterizer(const vastel::D3D12GraphicsPipelineState* pipeline) const
{
    Json viewports = Json::array();
    const std::vector<D3D12_VIEWPORT>& setViewports = m_list->Viewports();
    for (size_t i = 0; i < setViewports.size() && i < kMaxViewports; ++i)
    {
        const D3D12_VIEWPORT& v = setViewports[i];
        // Viewport values go through Float because a capture may hold a NaN or an infinity here
        // too.
        viewports.push_back(Object("x", Float(v.TopLeftX), "y", Float(v.TopLeftY), "width", Float(v.Width),
                                   "height", Float(v.Height), "min_depth", Float(v.MinDepth), "max_depth",
                                   Float(v.MaxDepth)));
    }
    Json scissors = Json::array();
    const std::vector<RECT>& rects = m_list->ScissorRects();
    for (size_t i = 0; i < rects.size() && i < kMaxViewports; ++i)
        scissors.push_back(Object("left", rects[i].left, "top", rects[i].top, "right", rects[i].right,
                                  "bottom", rects[i].bottom));
    Json out = Object("viewport_count", setViewports.size(), "viewports", std::move(viewports),
                      "scissor_count", rects.size(), "scissors", std::move(scissors));
    WithRoom(out, 24);
    // Without a pipeline the object ends with the viewports and scissors. WriteRasterizer
    // recognizes this by the absence of fill_mode, so that key must be added whenever the others
    // below are.
    if (!pipeline)
        return out;
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = pipeline->Desc();
    const D3D12_RASTERIZER_DESC& r = desc.RasterizerState;
    Add(out, "fill_mode", Raw(r.FillMode));
    Add(out, "fill_mode_name", NameJson(kFillModes, Raw(r.FillMode)));
    Add(out, "cull_mode", Raw(r.CullMode));
    Add(out, "cull_mode_name", NameJson(kCullModes, Raw(r.CullMode)));
    // A Windows BOOL is an int in which each nonzero value counts as true. The comparison makes it
    // a JSON boolean, which the text view's Bool requires; a number would print as false there.
    Add(out, "front_counter_clockwise", r.FrontCounterClockwise != 0);
    Add(out, "depth_bias", r.DepthBias);
    Add(out, "depth_bias_clamp", Float(r.DepthBiasClamp));
    Add(out, "slope_scaled_depth_bias", Float(r.SlopeScaledDepthBias));
    Add(out, "depth_clip", r.DepthClipEnable != 0);
    Add(out, "multisample", r.MultisampleEnable != 0);
    Add(out, "antialiased_lines", r.AntialiasedLineEnable != 0);
    Add(out, "forced_sample_count", r.ForcedSampleCount);
    Add(out, "conservative", Raw(r.ConservativeRaster));
    Add(out, "conservative_name", NameJson(kConservative, Raw(r.ConservativeRaster)));
    Add(out, "sample_count", desc.SampleDesc.Count);
    Add(out, "sample_quality", desc.SampleDesc.Quality);
    // Shown as hex because it is a bit mask, one bit for a sample.
    Add(out, "sample_mask", Hex32(desc.SampleMask));
    return out;
}

// A render or depth target: the view's format beside the pipeline's, and the size of the mip it
// writes. A render target made without a view description shows the view the resource implies, the one
// the library gives a depth target made that way.
Json DrawStateReader::Target(uint64_t resourceId, const vastel::D3DRenderTargetViewDesc* view,
                             uint32_t pipelineFormat) const
{
    Json out = ResourceRef(resourceId);
    WithRoom(out, 16);
    Add(out, "pipeline_format", pipelineFormat);
    Add(out, "pipeline_format_name", NameOrNull(m_formatName(pipelineFormat)));
    const std::shared_ptr<vastel::D3DResource> resource = Resource(resourceId);
    // Declared outside the block that fills it, because view may point to it until the end of the
    // method.
    vastel::D3DRenderTargetViewDesc implied;
    if (!view && resource)
    {
        implied = vastel::TargetViewDescFromResource(resource->Desc());
        view = &implied;
    }
    // Views are in the render-target numbering (a depth view is converted to it): a buffer (dimension 1)
    // has no mip; every texture view starts with its mip slice.
    const uint32_t mip = view && view->ViewDimension > 1 ? view->MipSlice : 0;
    // There is no view when none was given and the resource couldn't be found to imply one. The
    // view members are then left out, and WriteTarget leaves out their text.
    if (view)
    {
        Add(out, "view_format", view->Format);
        Add(out, "view_format_name", NameOrNull(m_formatName(view->Format)));
        Add(out, "mip", mip);
    }
    // If the object map has no such resource, width is stored as null and the other size members
    // are omitted. WriteTarget turns that null into "resource not found", which differs from an
    // empty slot, where width is missing altogether.
    if (resource)
    {
        const vastel::D3DResourceDesc& desc = resource->Desc();
        // Each mip halves the size, rounding down and ending at 1. A width of 1920 is 240 at mip
        // 3, and at mip 11 the shift gives 0, which becomes 1. The mip is a captured number and
        // shifting a 64-bit value by 64 or more is undefined, so such mips give 1 without
        // shifting.
        const auto atMip = [mip](uint64_t size) { return mip < 64 ? std::max<uint64_t>(size >> mip, 1) : 1; };
        Add(out, "width", atMip(desc.Width));
        Add(out, "height", atMip(desc.Height));
        // Taken from the resource as it stands: unlike width and height it is not reduced for the
        // mip, since for an array it is a number of slices.
        Add(out, "depth_or_array_size", desc.DepthOrArraySize);
        Add(out, "resource_format", desc.Format);
        Add(out, "resource_format_name", NameOrNull(m_formatName(desc.Format)));
        Add(out, "sample_count", desc.SampleCount);
    }
    else
        Add(out, "width", nullptr);
    return out;
}

// The blend factor, the stencil reference and the bound targets come from the command list;
// blending, depth-stencil state and the expected target formats come from the pipeline. The parts
// of the pipeline are missing from the result when there is none.
Json DrawStateReader::OutputMerger(const vastel::D3D12GraphicsPipelineState* pipeline) const
{
    Json out = Json::object();
    WithRoom(out, 12);
    const std::array<float, 4>& factor = m_list->BlendFactor();
    // The braces make a JSON array. The JSON library reads a braced list as an object only if its
    // elements are all pairs that begin with a text, and these are single values.
    out["blend_factor"] = {Float(factor[0]), Float(factor[1]), Float(factor[2]), Float(factor[3])};
    Add(out, "stencil_ref", m_list->StencilRef());
    // A zeroed description stands in for a missing pipeline, so the target code further down can
    // read RTVFormats and DSVFormat without asking. The pipeline format is then shown as 0, which
    // is DXGI_FORMAT_UNKNOWN.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC none{};
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = pipeline ? pipeline->Desc() : none;
    if (pipeline)
    {
        const D3D12_BLEND_DESC& blend = desc.BlendState;
        Add(out, "alpha_to_coverage", blend.AlphaToCoverageEnable != 0);
        Add(out, "independent_blend", blend.IndependentBlendEnable != 0);
        // Without independent blending the first target's state holds for all of them.
        const uint32_t shown =
            blend.IndependentBlendEnable ? std::clamp<uint32_t>(desc.NumRenderTargets, 1, kMaxTargets) : 1;
        Json targets = Json::array();
        // The clamp above keeps the index inside the description's array, since NumRenderTargets
        // is a captured number. With independent blending, 0 targets still show one state, 3 show
        // three and 200 show eight.
        for (uint32_t i = 0; i < shown; ++i)
        {
            const D3D12_RENDER_TARGET_BLEND_DESC& t = blend.RenderTarget[i];
            targets.push_back(Object(
                "target", i, "enable", t.BlendEnable != 0, "logic_op_enable", t.LogicOpEnable != 0, "source",
                Raw(t.SrcBlend), "source_name", NameJson(kBlends, Raw(t.SrcBlend)), "destination",
                Raw(t.DestBlend), "destination_name", NameJson(kBlends, Raw(t.DestBlend)), "operation",
                Raw(t.BlendOp), "operation_name", NameJson(kBlendOps, Raw(t.BlendOp)), "source_alpha",
                Raw(t.SrcBlendAlpha), "source_alpha_name", NameJson(kBlends, Raw(t.SrcBlendAlpha)),
                "destination_alpha", Raw(t.DestBlendAlpha), "destination_alpha_name",
                NameJson(kBlends, Raw(t.DestBlendAlpha)), "operation_alpha", Raw(t.BlendOpAlpha),
                "operation_alpha_name", NameJson(kBlendOps, Raw(t.BlendOpAlpha)), "logic_op", Raw(t.LogicOp),
                "logic_op_name", NameJson(kLogicOps, Raw(t.LogicOp)), "write_mask",
                Hex(t.RenderTargetWriteMask)));
        }
        Add(out, "blend", std::move(targets));
        const D3D12_DEPTH_STENCIL_DESC& ds = desc.DepthStencilState;
        // Gives both faces the same members, which lets WriteOutputMerger print them with one loop
        // over the keys front and back.
        const auto face = [](const D3D12_DEPTH_STENCILOP_DESC& f) -> Json
        {
            return Object("fail", Raw(f.StencilFailOp), "fail_name",
                          NameJson(kStencilOps, Raw(f.StencilFailOp)), "depth_fail",
                          Raw(f.StencilDepthFailOp), "depth_fail_name",
                          NameJson(kStencilOps, Raw(f.StencilDepthFailOp)), "pass", Raw(f.StencilPassOp),
                          "pass_name", NameJson(kStencilOps, Raw(f.StencilPassOp)), "comparison",
                          Raw(f.StencilFunc), "comparison_name", NameJson(kComparisons, Raw(f.StencilFunc)));
        };
        Add(out, "depth_stencil",
            Object("depth_enable", ds.DepthEnable != 0, "depth_write_mask", Raw(ds.DepthWriteMask),
                   "depth_write_mask_name", NameJson(kDepthWriteMasks, Raw(ds.DepthWriteMask)),
                   "depth_comparison", Raw(ds.DepthFunc), "depth_comparison_name",
                   NameJson(kComparisons, Raw(ds.DepthFunc)), "stencil_enable", ds.StencilEnable != 0,
                   "stencil_read_mask", Hex(ds.StencilReadMask), "stencil_write_mask",
                   Hex(ds.StencilWriteMask), "front", face(ds.FrontFace), "back", face(ds.BackFace)));
        // Part of the pipeline block: WriteOutputMerger reads it only when blend is present, so
        // the members added in this block belong together.
        Add(out, "sample_count", desc.SampleDesc.Count);
    }
    Json targets = Json::array();
    const vastel::D3D12GraphicsCommandList::RenderTargetList& views = m_list->RenderTargetViews();
    for (size_t i = 0; i < views.size() && i < kMaxTargets; ++i)
    {
        // Unlike the vertex buffers, empty slots stay in this list, so the entry's place and its
        // slot agree.
        Json target = Object("slot", i);
        WithRoom(target, 16);
        // The slot also selects the pipeline's format for the target, so view and pipeline formats
        // can be compared side by side. A slot with no view gets a zero resource and nothing else,
        // and the text view then prints the id alone.
        target.update(views[i] ? Target(static_cast<uint64_t>(views[i]->Resource()), views[i]->Desc(),
                                        Raw(desc.RTVFormats[i]))
                               : Object("resource", Hex(0)));
        targets.push_back(std::move(target));
    }
    Add(out, "render_target_count", views.size());
    Add(out, "render_targets", std::move(targets));
    // A depth descriptor brings its own description, so Target is given a view here and has none
    // to imply. With no depth view bound, depth_target is null instead of missing.
    const std::shared_ptr<const vastel::D3DDescriptorDSV>& depth = m_list->DepthStencilView();
    Add(out, "depth_target",
        depth ? Target(static_cast<uint64_t>(depth->Resource()), &depth->Desc(), Raw(desc.DSVFormat))
              : Json());
    return out;
}

// Describes the signature's layout, meaning what each root parameter may hold. What is set in them
// is the work of RootArguments. A null signature becomes JSON null, which WriteRootSignature
// prints as none.
Json DrawStateReader::RootSignature(const vastel::D3D12RootSignature* signature) const
{
    if (!signature)
        return nullptr;
    Json out = ResourceRef(static_cast<uint64_t>(signature->ID()));
    WithRoom(out, 12);
    // ResourceRef is used here for the name lookup. A signature is no resource, so its id is moved
    // from the resource key to id.
    out.erase("resource");
    Add(out, "id", Hex(static_cast<uint64_t>(signature->ID())));
    const d3d_utilities::RootSignatureDesc& desc = signature->Description();
    Add(out, "flags", Hex(Raw(desc.Flags())));
    Json parameters = Json::array();
    const auto& list = desc.Parameters();
    for (size_t i = 0; i < list.size() && i < kMaxParameters; ++i)
    {
        const d3d_utilities::RootSignatureDesc::Parameter& p = list[i];
        const uint32_t type = Raw(p.ParameterType);
        Json entry = Object("index", i, "type", type, "type_name", NameJson(kParameterTypes, type),
                            "visibility", Raw(p.ShaderVisibility), "visibility_name",
                            NameJson(kVisibilities, Raw(p.ShaderVisibility)));
        WithRoom(entry, 10);
        // The type decides which part of the parameter is read: Constants, Ranges, or Descriptor
        // for the CBV, SRV and UAV types. A type outside the enumeration is read as a descriptor
        // too. In the JSON, values marks the constants and ranges marks a table, and the text view
        // goes by those keys.
        if (type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        {
            Add(entry, "register", p.Constants.ShaderRegister);
            Add(entry, "space", p.Constants.RegisterSpace);
            Add(entry, "values", p.Constants.Num32BitValues);
        }
        else if (type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        {
            Json ranges = Json::array();
            for (size_t r = 0; r < p.Ranges.size() && r < kMaxRanges; ++r)
            {
                const D3D12_DESCRIPTOR_RANGE& range = p.Ranges[r];
                // An unbounded count and an appended offset are both stored as the largest 32-bit
                // number. The JSON keeps that number, and WriteRootSignature spells it out.
                ranges.push_back(Object(
                    "type", Raw(range.RangeType), "type_name", NameJson(kRangeTypes, Raw(range.RangeType)),
                    "register", range.BaseShaderRegister, "count", range.NumDescriptors, "space",
                    range.RegisterSpace, "offset", range.OffsetInDescriptorsFromTableStart));
            }
            Add(entry, "range_count", p.Ranges.size());
            Add(entry, "ranges", std::move(ranges));
        }
        else
        {
            Add(entry, "register", p.Descriptor.ShaderRegister);
            Add(entry, "space", p.Descriptor.RegisterSpace);
        }
        parameters.push_back(std::move(entry));
    }
    // The size of the captured list, which may exceed the cap; Shown compares it with the entries
    // listed.
    Add(out, "parameter_count", list.size());
    Add(out, "parameters", std::move(parameters));
    Json samplers = Json::array();
    const auto& statics = desc.StaticSamplers();
    for (size_t i = 0; i < statics.size() && i < kMaxBindings; ++i)
        samplers.push_back(Object("register", statics[i].ShaderRegister, "space", statics[i].RegisterSpace,
                                  "visibility", Raw(statics[i].ShaderVisibility), "visibility_name",
                                  NameJson(kVisibilities, Raw(statics[i].ShaderVisibility))));
    Add(out, "static_sampler_count", statics.size());
    Add(out, "static_samplers", std::move(samplers));
    return out;
}

// The root arguments as the command list has them set, by root-parameter index.
Json DrawStateReader::RootArguments(bool compute) const
{
    // Graphics and compute keep separate signatures and arguments on a command list, so the
    // signature and the bindings have to be chosen by the same flag.
    const vastel::D3D12RootSignature* signature =
        compute ? m_list->ComputeRootSignature() : m_list->GraphicsRootSignature();
    const auto& bindings =
        compute ? m_list->ComputeRootSignatureBindings() : m_list->GraphicsRootSignatureBindings();
    Json out = Json::array();
    // The bindings are keyed by root-parameter index and may have gaps, so the index is stored in
    // each entry: arguments set at 0 and 3 give two entries that say 0 and 3.
    for (const auto& [index, argument] : bindings)
    {
        // A map offers no position to count by, so the cap is checked against the entries written
        // so far.
        if (out.size() == kMaxParameters)
            break;
        Json entry = Object("index", index, "type", argument.Type, "type_name",
                            NameJson(kParameterTypes, argument.Type));
        WithRoom(entry, 10);
        if (argument.Type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        {
            // The signature says how many values the parameter holds; a binding keeps at most 64.
            uint32_t count = std::size(argument.Constants);
            // The index is checked before the signature is read, since the binding and the
            // signature are separate captured data. A parameter declared with 4 values shows 4;
            // one that claims 1000 shows no more than the binding's array holds; with no matching
            // parameter the whole array is shown.
            if (signature && index < signature->Description().Parameters().size())
                count =
                    std::min(count, signature->Description().Parameters()[index].Constants.Num32BitValues);
            Json values = Json::array();
            for (uint32_t i = 0; i < count; ++i)
                values.push_back(Hex32(argument.Constants[i]));
            Add(entry, "values", std::move(values));
        }
        else if (argument.Type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        {
            // A table may be set without a known heap. The heap key is written as zero then,
            // because WriteBindings tells a table from a root view by that key.
            Add(entry, "heap", argument.Heap ? Hex(static_cast<uint64_t>(argument.Heap->ID())) : Hex(0));
            Add(entry, "handle", Hex(argument.TableHandle));
        }
        else
        {
            entry.update(ResourceRef(static_cast<uint64_t>(argument.BoundView.Resource)));
            Add(entry, "offset", argument.BoundView.Offset);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// What the bound shaders use, each beside the root parameter, register, space and visibility it came
// through.
Json DrawStateReader::ShaderBindings(bool compute) const
{
    // Needed for one thing: finding the offset of a root view below. The list itself comes from
    // the parameters that the library resolved for the shaders.
    const auto& bindings =
        compute ? m_list->ComputeRootSignatureBindings() : m_list->GraphicsRootSignatureBindings();
    const std::vector<vastel::ShaderParameter>& parameters = m_list->GetShaderParameters();
    Json out = Json::array();
    for (size_t i = 0; i < parameters.size() && i < kMaxBindings; ++i)
    {
        const vastel::ShaderParameter& p = parameters[i];
        // The register joins letter and number, so a constant buffer at register 3 is b3. The
        // space is kept apart, as the same register may occur in several spaces.
        Json entry = Object("root_index", p.RootIndex, "kind", p.ParameterKind, "kind_name",
                            NameJson(kBindingKinds, p.ParameterKind), "register",
                            std::string(1, RegisterLetter(p.ParameterKind)) + std::to_string(p.Register),
                            "space", p.Space, "visibility", p.Visibility, "visibility_name",
                            NameJson(kVisibilities, p.Visibility));
        WithRoom(entry, 10);
        if (p.ParameterKind == vastel::ShaderParameter::RootConstants)
        {
            Json values = Json::array();
            for (size_t v = 0; v < p.Constants.size() && v < kMaxWords; ++v)
                values.push_back(Hex32(p.Constants[v]));
            Add(entry, "values", std::move(values));
        }
        else if (p.ParameterKind != vastel::ShaderParameter::TableSampler)
        {
            // Samplers skip this branch because a sampler descriptor refers to no resource. Their
            // entries have neither values nor resource, and WriteBindings prints the register and
            // visibility alone.
            entry.update(ResourceRef(static_cast<uint64_t>(p.Resource)));
            // The parameter's own offset holds for table entries, and for a root view whose
            // argument isn't found in the bindings. The range test that follows takes in the root
            // CBV, SRV and UAV kinds, so it depends on those three standing next to each other in
            // the library's enumeration.
            uint64_t offset = p.Offset;
            // A root view's offset is the bound argument's.
            if (p.ParameterKind >= vastel::ShaderParameter::RootCBV &&
                p.ParameterKind <= vastel::ShaderParameter::RootUAV)
                if (const auto found = bindings.find(p.RootIndex); found != bindings.end())
                    offset = found->second.BoundView.Offset;
            Add(entry, "offset", offset);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Builds the JSON that DrawStateText::Write prints. The check on m_list has to stay ahead of
// everything else, because the methods called below use the list unchecked.
Json DrawStateReader::State(bool compute) const
{
    if (!m_list)
        return nullptr;
    Json out = Json::object();
    WithRoom(out, 8);
    // A dispatch uses none of these fixed-function stages, so they are left out of its state. The
    // text view takes the presence of input_assembler as the sign that all three are there.
    if (!compute)
    {
        // May be null when no graphics pipeline is set. The three readers accept that and show
        // what the command list alone can tell.
        const vastel::D3D12GraphicsPipelineState* pipeline = m_list->GraphicsPipelineState();
        Add(out, "input_assembler", InputAssembler(pipeline));
        Add(out, "rasterizer", Rasterizer(pipeline));
        Add(out, "output_merger", OutputMerger(pipeline));
    }
    Add(out, "root_signature",
        RootSignature(compute ? m_list->ComputeRootSignature() : m_list->GraphicsRootSignature()));
    // The counts stand beside the lists because RootArguments and ShaderBindings cut theirs, and
    // the text view needs the full number to say so.
    Add(out, "root_argument_count",
        (compute ? m_list->ComputeRootSignatureBindings() : m_list->GraphicsRootSignatureBindings()).size());
    Add(out, "root_arguments", RootArguments(compute));
    Add(out, "shader_binding_count", m_list->GetShaderParameters().size());
    Add(out, "shader_bindings", ShaderBindings(compute));
    return out;
}

// Adds to each constant-buffer record the binding it came through and its first words. The records
// must be in the order of buffers and may stop early, as a cut list does; more records than
// buffers would leave some without a buffer, so nothing is added then.
void DrawStateReader::AddConstantBufferContents(Json& records,
                                                const std::vector<vastel::ErgConstantBuffer>& buffers) const
{
    // The records may be cut to a cap; each is the buffer of its index.
    if (!m_list || records.size() > buffers.size())
        return;
    // The query lists the tables' constant buffers first, then the root ones, each in the order the
    // bindings were resolved.
    std::vector<const vastel::ShaderParameter*> table, root;
    // Splits the parameters by the way they are bound, which rebuilds the query's order. Root
    // constants go with the root CBVs because the query lists both as constant buffers.
    for (const vastel::ShaderParameter& p : m_list->GetShaderParameters())
        if (p.ParameterKind == vastel::ShaderParameter::TableCBV)
            table.push_back(&p);
        else if (p.ParameterKind == vastel::ShaderParameter::RootCBV ||
                 p.ParameterKind == vastel::ShaderParameter::RootConstants)
            root.push_back(&p);
    // Records and parameters are paired by position alone, so the totals must agree. If they
    // don't, a pairing could name the wrong register, and the records get no binding; those with a
    // resource still get their words.
    const bool matched = table.size() + root.size() == buffers.size();
    for (size_t i = 0; i < records.size(); ++i)
    {
        Json& record = records[i];
        WithRoom(record, 7);
        // With two table buffers and one root buffer, records 0 and 1 take table[0] and table[1],
        // and record 2 takes root[0].
        const vastel::ShaderParameter* p = !matched           ? nullptr
                                           : i < table.size() ? table[i]
                                                              : root[i - table.size()];
        if (p)
            Add(record, "binding",
                Object("root_index", p->RootIndex, "kind", p->ParameterKind, "kind_name",
                       NameJson(kBindingKinds, p->ParameterKind), "register",
                       "b" + std::to_string(p->Register), "space", p->Space, "visibility", p->Visibility,
                       "visibility_name", NameJson(kVisibilities, p->Visibility)));
        if (p && p->ParameterKind == vastel::ShaderParameter::RootConstants)
        {
            // Root constants live in the command list and not in a resource, so their words come
            // from the binding. The vector holds 32-bit values while AddWords takes a size in
            // bytes, hence the factor of 4.
            AddWords(record, reinterpret_cast<const uint8_t*>(p->Constants.data()), p->Constants.size() * 4);
            continue;
        }
        const vastel::ErgConstantBuffer& buffer = buffers[i];
        // Without a resource there are no bytes to show. The record stays without word lists, and
        // WriteBufferWords stops after the binding.
        if (!buffer.resource)
            continue;
        const Qor::ByteView data = buffer.resource->Data();
        // The buffer's bytes that the resource's contents hold.
        const uint64_t available =
            buffer.offset < data.Size() ? std::min(buffer.size, data.Size() - buffer.offset) : 0;
        // The size is cut to what the contents hold: 256 bytes at offset 256 of 400 bytes of data
        // leave 144, or 36 words. An offset at or past the end gives 0, tested before the
        // subtraction so that it can't wrap. The null pointer goes with size 0, for which AddWords
        // reads nothing and writes empty lists.
        AddWords(record, available ? data.Begin() + buffer.offset : nullptr, available);
    }
}

// ---- the text view ----

// "3", or "64 of 100 shown" for a list cut to its cap; with a noun, "3 parameters" or "64 of 100 parameters
// shown".
std::string Shown(const Json& list, const Json& count, const std::string& noun)
{
    // The space belongs to the noun, so that leaving the noun out leaves no stray blank in either
    // form.
    const std::string what = noun.empty() ? "" : " " + noun;
    // A count above the list's length is what marks a cut list. A count that is no number is
    // ignored, and the length of the list is printed alone.
    return count.is_number() && count.get<uint64_t>() > list.size()
               ? std::to_string(list.size()) + " of " + count.dump() + what + " shown"
               : std::to_string(list.size()) + what;
}

namespace
{

// Brings its own leading space and quotes, so it can follow an id directly and adds nothing for an
// object without a name.
std::string Name(const Json& entry)
{
    return entry.contains("name") ? " \"" + Escape(At(entry, "name").get_ref<const std::string&>()) + "\""
                                  : "";
}

// The number is printed even when it has no name; a null or empty name only drops the parentheses.
std::string FormatText(const Json& number, const Json& name)
{
    const std::string text = name.is_string() ? name.get_ref<const std::string&>() : "";
    return number.dump() + (text.empty() ? "" : " (" + text + ")");
}

// Prints what Target built, or the bare resource of an empty slot. Each part is printed only if
// its key is there, so one line form serves a full target, a missing resource and an empty slot.
// The caller has already begun the line; it is ended here.
void WriteTarget(const Json& t, TextOut& out)
{
    out << At(t, "resource").get_ref<const std::string&>() << Name(t);
    if (t.contains("view_format"))
        out << "  view format " << FormatText(At(t, "view_format"), At(t, "view_format_name")) << "  mip "
            << AsText{At(t, "mip")};
    if (t.contains("pipeline_format"))
        out << "  pipeline format " << FormatText(At(t, "pipeline_format"), At(t, "pipeline_format_name"));
    // width has three states: a number means the resource was found, null means it was looked for
    // and not found, and no key at all means that the slot is empty and nothing is said.
    if (t.contains("width") && !At(t, "width").is_null())
        out << "  resource format " << FormatText(At(t, "resource_format"), At(t, "resource_format_name"))
            << "  size " << AsText{At(t, "width")} << "x" << AsText{At(t, "height")}
            << "  depth or array size " << AsText{At(t, "depth_or_array_size")} << "  samples "
            << AsText{At(t, "sample_count")};
    else if (t.contains("width"))
        out << "  resource not found";
    out << "\n";
}

void WriteInputAssembler(const Json& ia, TextOut& out)
{
    out << "      input assembler:\n        topology "
        << WithName(kTopologies, At(ia, "topology").get<int64_t>())
        << "\n        input elements: " << Shown(At(ia, "input_elements"), At(ia, "input_element_count"))
        << "\n";
    for (const Json& e : At(ia, "input_elements"))
    {
        // Read as unsigned 32 bits to compare with D3D12_APPEND_ALIGNED_ELEMENT, which is the
        // largest such number. It is printed as append instead of 4294967295.
        const uint32_t offset = At(e, "aligned_byte_offset").get<uint32_t>();
        out << "          " << Escape(At(e, "semantic").get_ref<const std::string&>())
            << AsText{At(e, "semantic_index")} << "  format "
            << FormatText(At(e, "format"), At(e, "format_name")) << "  slot " << AsText{At(e, "input_slot")}
            << "  offset " << (offset == D3D12_APPEND_ALIGNED_ELEMENT ? "append" : std::to_string(offset))
            << "  " << WithName(kClassifications, At(e, "classification").get<int64_t>());
        // The step rate has a meaning for per-instance data only, so other elements don't show it.
        if (At(e, "classification") == D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA)
            out << " step rate " << AsText{At(e, "step_rate")};
        out << "\n";
    }
    // The plain size is used instead of Shown because InputAssembler records no full count for
    // this list; it holds just the slots in use.
    out << "        vertex buffers: " << At(ia, "vertex_buffers").size() << "\n";
    for (const Json& v : At(ia, "vertex_buffers"))
        out << "          slot " << AsText{At(v, "slot")} << "  "
            << At(v, "resource").get_ref<const std::string&>() << Name(v) << "  bytes "
            << AsText{At(v, "offset")} << "+" << AsText{At(v, "size")} << "  stride "
            << AsText{At(v, "stride")} << "\n";
    const Json& index = At(ia, "index_buffer");
    out << "        index buffer: ";
    if (index.is_null())
        out << "none\n";
    else
        out << At(index, "resource").get_ref<const std::string&>() << Name(index) << "  bytes "
            << AsText{At(index, "offset")} << "+" << AsText{At(index, "size")} << "  format "
            << FormatText(At(index, "format"), At(index, "format_name")) << "\n";
}

void WriteRasterizer(const Json& rs, TextOut& out)
{
    out << "      rasterizer:\n        viewports: " << Shown(At(rs, "viewports"), At(rs, "viewport_count"))
        << "\n";
    for (const Json& v : At(rs, "viewports"))
        out << "          x " << AsText{At(v, "x")} << "  y " << AsText{At(v, "y")} << "  width "
            << AsText{At(v, "width")} << "  height " << AsText{At(v, "height")} << "  depth "
            << AsText{At(v, "min_depth")} << ".." << AsText{At(v, "max_depth")} << "\n";
    out << "        scissor rectangles: " << Shown(At(rs, "scissors"), At(rs, "scissor_count")) << "\n";
    for (const Json& s : At(rs, "scissors"))
        out << "          left " << AsText{At(s, "left")} << "  top " << AsText{At(s, "top")} << "  right "
            << AsText{At(s, "right")} << "  bottom " << AsText{At(s, "bottom")} << "\n";
    // Rasterizer adds the pipeline's members as one group, so this key answers for all that is
    // read below.
    if (!rs.contains("fill_mode"))
        return;
    out << "        fill " << WithName(kFillModes, At(rs, "fill_mode").get<int64_t>()) << "  cull "
        << WithName(kCullModes, At(rs, "cull_mode").get<int64_t>()) << "  front counter-clockwise "
        << Bool(At(rs, "front_counter_clockwise")) << "\n        depth bias " << AsText{At(rs, "depth_bias")}
        << "  clamp " << AsText{At(rs, "depth_bias_clamp")} << "  slope-scaled "
        << AsText{At(rs, "slope_scaled_depth_bias")} << "  depth clip " << Bool(At(rs, "depth_clip"))
        << "\n        multisample " << Bool(At(rs, "multisample")) << "  antialiased lines "
        << Bool(At(rs, "antialiased_lines")) << "  forced sample count "
        << AsText{At(rs, "forced_sample_count")} << "  conservative "
        << WithName(kConservative, At(rs, "conservative").get<int64_t>()) << "\n        samples "
        << AsText{At(rs, "sample_count")} << "  quality " << AsText{At(rs, "sample_quality")} << "  mask "
        << At(rs, "sample_mask").get_ref<const std::string&>() << "\n";
}

void WriteOutputMerger(const Json& om, TextOut& out)
{
    out << "      output merger:\n";
    // blend, depth_stencil and sample_count are written together when there is a pipeline. The
    // bound targets come from the command list, so their part stands after this block.
    if (om.contains("blend"))
    {
        out << "        blend: alpha to coverage " << Bool(At(om, "alpha_to_coverage")) << "  independent "
            << Bool(At(om, "independent_blend")) << "  factor " << Str(At(om, "blend_factor")[0]) << " "
            << Str(At(om, "blend_factor")[1]) << " " << Str(At(om, "blend_factor")[2]) << " "
            << Str(At(om, "blend_factor")[3]) << "\n";
        // Takes the keys as arguments so that color and alpha share one form: source factor,
        // destination factor, operation. The keys must exist, since indexing a const JSON value
        // does not add a missing one; OutputMerger writes all six.
        const auto blend = [](const Json& t, const char* source, const char* destination, const char* op)
        {
            return WithName(kBlends, t[source].get<int64_t>()) + " " +
                   WithName(kBlends, t[destination].get<int64_t>()) + " " +
                   WithName(kBlendOps, t[op].get<int64_t>());
        };
        // Without independent blending the list has one entry, for target 0, that applies to every
        // target. It is labeled all so that it isn't taken for the first target's alone.
        for (const Json& t : At(om, "blend"))
            out << "          target "
                << (At(om, "independent_blend").get<bool>() ? At(t, "target").dump() : "all") << ": enable "
                << Bool(At(t, "enable")) << "  color " << blend(t, "source", "destination", "operation")
                << "  alpha " << blend(t, "source_alpha", "destination_alpha", "operation_alpha")
                << "\n            logic op enable " << Bool(At(t, "logic_op_enable")) << " "
                << WithName(kLogicOps, At(t, "logic_op").get<int64_t>()) << "  write mask "
                << At(t, "write_mask").get_ref<const std::string&>() << "\n";
        const Json& ds = At(om, "depth_stencil");
        out << "        depth-stencil: depth enable " << Bool(At(ds, "depth_enable")) << "  write mask "
            << WithName(kDepthWriteMasks, At(ds, "depth_write_mask").get<int64_t>()) << "  comparison "
            << WithName(kComparisons, At(ds, "depth_comparison").get<int64_t>())
            << "\n          stencil enable " << Bool(At(ds, "stencil_enable")) << "  read mask "
            << At(ds, "stencil_read_mask").get_ref<const std::string&>() << "  write mask "
            << At(ds, "stencil_write_mask").get_ref<const std::string&>() << "  reference "
            << AsText{At(om, "stencil_ref")} << "\n";
        // These are the JSON keys and the printed labels at once, so renaming a key in
        // OutputMerger would mean changing this list.
        for (const char* face : {"front", "back"})
        {
            const Json& f = ds[face];
            out << "          " << face << ": fail " << WithName(kStencilOps, At(f, "fail").get<int64_t>())
                << "  depth fail " << WithName(kStencilOps, At(f, "depth_fail").get<int64_t>()) << "  pass "
                << WithName(kStencilOps, At(f, "pass").get<int64_t>()) << "  comparison "
                << WithName(kComparisons, At(f, "comparison").get<int64_t>()) << "\n";
        }
        out << "        sample count " << AsText{At(om, "sample_count")} << "\n";
    }
    out << "        render targets: " << Shown(At(om, "render_targets"), At(om, "render_target_count"))
        << "\n";
    for (const Json& t : At(om, "render_targets"))
    {
        out << "          slot " << AsText{At(t, "slot")} << "  ";
        WriteTarget(t, out);
    }
    out << "        depth target: ";
    if (At(om, "depth_target").is_null())
        out << "none\n";
    else
        WriteTarget(At(om, "depth_target"), out);
}

std::string Visibility(const Json& value)
{
    return "visibility " + WithName(kVisibilities, value.get<int64_t>());
}

void WriteRootSignature(const Json& rs, TextOut& out)
{
    out << "      root signature ";
    if (rs.is_null())
    {
        out << "none\n";
        return;
    }
    out << At(rs, "id").get_ref<const std::string&>() << Name(rs) << "  flags "
        << At(rs, "flags").get_ref<const std::string&>() << ": "
        << Shown(At(rs, "parameters"), At(rs, "parameter_count"), "parameters") << "\n";
    for (const Json& p : At(rs, "parameters"))
    {
        // Kept as a number because it also chooses the register letter further down.
        const int64_t type = At(p, "type").get<int64_t>();
        out << "        [" << AsText{At(p, "index")} << "] " << WithName(kParameterTypes, type) << "  "
            << Visibility(At(p, "visibility"));
        if (p.contains("ranges"))
        {
            out << "  ranges " << Shown(At(p, "ranges"), At(p, "range_count")) << "\n";
            for (const Json& r : At(p, "ranges"))
            {
                // Read as unsigned so the largest 32-bit number can be recognized. As a count it
                // means an unbounded range, as an offset a range that follows the one before it.
                const uint32_t count = At(r, "count").get<uint32_t>(),
                               offset = At(r, "offset").get<uint32_t>();
                out << "          " << WithName(kRangeTypes, At(r, "type").get<int64_t>()) << " "
                    << RangeLetter(At(r, "type").get<uint32_t>()) << AsText{At(r, "register")} << " space "
                    << AsText{At(r, "space")} << "  count "
                    << (count == UINT32_MAX ? "unbounded" : std::to_string(count)) << "  offset "
                    << (offset == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND ? "append" : std::to_string(offset))
                    << "\n";
            }
            // A table has no register of its own, its ranges have. Going on to the lines below
            // would look for a register key that its entry lacks.
            continue;
        }
        // Root constants and root CBVs both use b registers, so b covers what is neither a UAV nor
        // an SRV.
        const char letter = type == D3D12_ROOT_PARAMETER_TYPE_UAV   ? 'u'
                            : type == D3D12_ROOT_PARAMETER_TYPE_SRV ? 't'
                                                                    : 'b';
        out << "  " << letter << AsText{At(p, "register")} << " space " << AsText{At(p, "space")};
        if (p.contains("values"))
            out << "  " << AsText{At(p, "values")} << " values";
        out << "\n";
    }
    out << "        static samplers: " << Shown(At(rs, "static_samplers"), At(rs, "static_sampler_count"))
        << "\n";
    for (const Json& s : At(rs, "static_samplers"))
        out << "          s" << AsText{At(s, "register")} << " space " << AsText{At(s, "space")} << "  "
            << Visibility(At(s, "visibility")) << "\n";
}

// Puts a space before each value, so the result goes straight after a colon and is empty for an
// empty list. The elements must be texts, as Hex32 makes them.
std::string Values(const Json& values)
{
    std::string text;
    for (const Json& v : values)
        text += " " + v.get_ref<const std::string&>();
    return text;
}

void WriteBindings(const Json& state, TextOut& out)
{
    out << "      root arguments: " << Shown(At(state, "root_arguments"), At(state, "root_argument_count"))
        << "\n";
    for (const Json& a : At(state, "root_arguments"))
    {
        out << "        [" << AsText{At(a, "index")} << "] "
            << WithName(kParameterTypes, At(a, "type").get<int64_t>());
        // The keys tell the three forms of argument apart: values for constants, heap for a table,
        // and otherwise a root view with resource and offset. RootArguments writes one form in
        // each entry.
        if (a.contains("values"))
            out << ":" << Values(At(a, "values"));
        else if (a.contains("heap"))
            out << "  heap " << At(a, "heap").get_ref<const std::string&>() << "  handle "
                << At(a, "handle").get_ref<const std::string&>();
        else
            out << "  " << At(a, "resource").get_ref<const std::string&>() << Name(a) << "  offset "
                << AsText{At(a, "offset")};
        out << "\n";
    }
    out << "      shader bindings: " << Shown(At(state, "shader_bindings"), At(state, "shader_binding_count"))
        << "\n";
    for (const Json& b : At(state, "shader_bindings"))
    {
        out << "        " << At(b, "register").get_ref<const std::string&>() << " space "
            << AsText{At(b, "space")} << "  root parameter " << AsText{At(b, "root_index")} << " ("
            << NameOf(kBindingKinds, At(b, "kind").get<int64_t>()) << ")  "
            << Visibility(At(b, "visibility"));
        // An entry with neither key is a sampler, and its line ends after the visibility.
        if (b.contains("values"))
            out << ":" << Values(At(b, "values"));
        else if (b.contains("resource"))
            out << "  " << At(b, "resource").get_ref<const std::string&>() << Name(b) << "  offset "
                << AsText{At(b, "offset")};
        out << "\n";
    }
}

} // namespace

namespace
{

// Equal value for value and type for type, a float bit for bit: two values this holds for show as one text.
bool Same(const Json& a, const Json& b)
{
    // The JSON library calls the integer 1 and the float 1.0 equal, yet they print as 1 and 1.0.
    // Comparing the types first keeps such a pair from passing for the same text.
    if (a.type() != b.type())
        return false;
    switch (a.type())
    {
    case Json::value_t::object:
    {
        // Members are compared in order, because ordered_json prints them in order. Passing both
        // ends makes a difference in length count as a difference.
        const Json::object_t &x = a.get_ref<const Json::object_t&>(), &y = b.get_ref<const Json::object_t&>();
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const auto& m, const auto& n)
                          { return m.first == n.first && Same(m.second, n.second); });
    }
    case Json::value_t::array:
    {
        const Json::array_t &x = a.get_ref<const Json::array_t&>(), &y = b.get_ref<const Json::array_t&>();
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), Same);
    }
    case Json::value_t::number_float:
    {
        // By value 0.0 equals -0.0, but the two print differently. Comparing the bytes tells them
        // apart.
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
        return a == b;
    }
}

} // namespace

// Writes one block of the text, reusing the last text if the values are unchanged, as when
// successive draws share state. What write prints must depend on nothing but the values passed
// here: if it read something else, a change there would go unnoticed and old text would be
// printed.
template <typename WriteText>
void DrawStateText::Block(Kept& kept, std::initializer_list<const Json*> values, WriteText write,
                          TextOut& out)
{
    bool same = kept.values.size() == values.size();
    // On first use nothing is kept, so the sizes differ and the block is written. The size test
    // also guards the indexing of kept.values.
    for (size_t i = 0; same && i < values.size(); ++i)
        same = Same(kept.values[i], *values.begin()[i]);
    if (!same)
    {
        write(m_scratch);
        // The flush has to come before the stream's text is taken, or what m_scratch still buffers
        // would be missing from it. Emptying the stream afterwards keeps this block out of the
        // next one.
        m_scratch.Flush();
        kept.text = m_scratchStream.str();
        m_scratchStream.str("");
        // The values are copied because the pointers lead into the caller's document, which need
        // not outlive this call.
        kept.values.clear();
        for (const Json* value : values)
            kept.values.push_back(*value);
    }
    out << kept.text;
}

// Prints the JSON that State built. Each block is kept separately, so a draw that changes its
// vertex buffers alone has just the input assembler written anew and the other blocks repeated
// from their kept text.
void DrawStateText::Write(const Json& state, TextOut& out)
{
    if (state.is_null())
    {
        out << "      state: the erg's object is no graphics command list\n";
        return;
    }
    // A dispatch has none of these three blocks. Skipping them leaves their kept text as it was,
    // so a later draw with the same state as the one before the dispatch can still reuse it.
    if (state.contains("input_assembler"))
    {
        const Json& ia = At(state, "input_assembler");
        Block(
            m_inputAssembler, {&ia}, [&ia](TextOut& text) { WriteInputAssembler(ia, text); }, out);
        const Json& rs = At(state, "rasterizer");
        Block(
            m_rasterizer, {&rs}, [&rs](TextOut& text) { WriteRasterizer(rs, text); }, out);
        const Json& om = At(state, "output_merger");
        Block(
            m_outputMerger, {&om}, [&om](TextOut& text) { WriteOutputMerger(om, text); }, out);
    }
    const Json& signature = At(state, "root_signature");
    Block(
        m_rootSignature, {&signature}, [&signature](TextOut& text) { WriteRootSignature(signature, text); },
        out);
    // WriteBindings gets the whole state but reads these four members of it. If it comes to read
    // another, that one must join this list, or Block would repeat text that no longer fits.
    Block(
        m_bindings,
        {&At(state, "root_argument_count"), &At(state, "root_arguments"), &At(state, "shader_binding_count"),
         &At(state, "shader_bindings")},
        [&state](TextOut& text) { WriteBindings(state, text); }, out);
}

// Prints what AddConstantBufferContents added to a record. Binding and words are tested apart,
// since either may be there without the other: a buffer that couldn't be paired has no binding,
// and one without a resource has no words.
void WriteBufferWords(const Json& buffer, TextOut& out)
{
    if (buffer.contains("binding"))
    {
        const Json& b = At(buffer, "binding");
        out << "          " << At(b, "register").get_ref<const std::string&>() << " space "
            << AsText{At(b, "space")} << "  root parameter " << AsText{At(b, "root_index")} << " ("
            << NameOf(kBindingKinds, At(b, "kind").get<int64_t>()) << ")  " << Visibility(At(b, "visibility"))
            << "\n";
    }
    if (!buffer.contains("words_hex"))
        return;
    const Json& hex = At(buffer, "words_hex");
    const Json& floats = At(buffer, "words_float");
    out << "          words: " << Shown(hex, At(buffer, "word_count")) << "\n";
    // Four words make a row because a constant register is 16 bytes, so a row is one float4 of the
    // shader's buffer. The last row may be shorter.
    for (size_t row = 0; row < hex.size(); row += 4)
    {
        char offset[16];
        // The offset is in bytes from the start of the shown data: the row starting at word 4 is
        // +16. Left alignment pads short offsets so the words line up; with the cap of 64 words
        // the last row is +240, which fits the width and the array.
        std::snprintf(offset, sizeof offset, "+%-4zu", row * 4);
        out << "            " << offset;
        for (size_t i = row; i < row + 4 && i < hex.size(); ++i)
            out << " " << hex[i].get_ref<const std::string&>();
        out << "  ";
        // Uses the bounds of the hex list for the floats, which holds because AddWords adds to
        // both lists together.
        for (size_t i = row; i < row + 4 && i < hex.size(); ++i)
            out << " " << Str(floats[i]);
        out << "\n";
    }
}

} // namespace inspector
