// Pipeline states: plain descriptions copied, stream descriptions parsed to their version-0 form.
#include "vastel/D3D12PipelineState.h"

#include <array>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The stream parser and its defaults.
#include <d3dx12.h>

#include "runtime/log/Log.h"

namespace vastel
{

namespace
{

// Size of one subobject of the given type in the stream layout, 0 for a type the parser does not know.
size_t SubobjectSize(uint32_t type)
{
    // Each size is that of the whole wrapper, meaning type tag, payload and padding, because
    // ParseStream adds it to its offset to reach the next tag. The wrappers are pointer-aligned,
    // so in a 64-bit build SampleMask takes 4 + 4 = 8 bytes and pRootSignature takes 4 + 4 of
    // padding + 8 = 16.
    switch (static_cast<D3D12_PIPELINE_STATE_SUBOBJECT_TYPE>(type))
    {
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_ROOT_SIGNATURE:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::pRootSignature);
    // These six stages all carry a D3D12_SHADER_BYTECODE, so the VS wrapper measures every one of
    // them.
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_VS:
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PS:
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DS:
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_HS:
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_GS:
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_CS:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::VS);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_AS:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM2::AS);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_MS:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM2::MS);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_STREAM_OUTPUT:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::StreamOutput);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_BLEND:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::BlendState);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_SAMPLE_MASK:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::SampleMask);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_RASTERIZER:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::RasterizerState);
    // The stream structures hold the newer depth-stencil forms under DepthStencilState, so the
    // oldest form is measured by its wrapper type instead of by a member.
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL1:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::DepthStencilState);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL2:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM3::DepthStencilState);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_INPUT_LAYOUT:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::InputLayout);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_IB_STRIP_CUT_VALUE:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::IBStripCutValue);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PRIMITIVE_TOPOLOGY:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::PrimitiveTopologyType);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_RENDER_TARGET_FORMATS:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::RTVFormats);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL_FORMAT:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::DSVFormat);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_SAMPLE_DESC:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::SampleDesc);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_NODE_MASK:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::NodeMask);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_CACHED_PSO:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::CachedPSO);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_FLAGS:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM::Flags);
    case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_VIEW_INSTANCING:
        return sizeof(CD3DX12_PIPELINE_STATE_STREAM1::ViewInstancingDesc);
    // No real wrapper has size 0, so the caller can use it as a stop sign: without a size there is
    // no way to find where the next subobject begins.
    default:
        return 0;
    }
}

// The d3dx12 parse helper, telling the log what the parser refuses instead of dropping it silently.
class LoggedParseHelper : public CD3DX12_PIPELINE_STATE_STREAM_PARSE_HELPER
{
public:
    void ErrorBadInputParameter(UINT index) override
    {
        QOR_LOG_FUNCTION_TOKEN();
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "pipeline-state stream parses: parameter " + std::to_string(index) + " refused");
    }
    // The parser stops with a failure after this call, so ParseStream logs its own line about the
    // lost subobjects as well. Repeated raw kinds do not get here, because RawSubobjects takes
    // them out first.
    void ErrorDuplicateSubobject(D3D12_PIPELINE_STATE_SUBOBJECT_TYPE type) override
    {
        QOR_LOG_FUNCTION_TOKEN();
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "pipeline-state stream parses: second subobject of type " +
                               std::to_string(uint32_t(type)) + " ends the stream");
    }
    // ParseStream already stops at a type that SubobjectSize does not know, so this can fire only
    // for a type that has a size above but that the parser itself does not accept.
    void ErrorUnknownSubobject(UINT type) override
    {
        QOR_LOG_FUNCTION_TOKEN();
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "pipeline-state stream parses: subobject of unknown type " + std::to_string(type) +
                               " ends the stream");
    }
};

// The subobjects whose enumerations cannot hold every captured value: the parser and its helper
// load them through the enumeration types (the depth-stencil forms field by field), so they are
// kept from the parser and applied as the bytes the capture holds. The first of each kind wins, as
// the parser refuses a second.
struct RawSubobjects
{
    // An empty slot means the stream had no such subobject; StoreRaw then leaves the value the
    // parser produced.
    std::optional<uint32_t> IBStripCutValue;
    std::optional<uint32_t> PrimitiveTopologyType;
    std::optional<uint32_t> Flags;
    // Held as bytes and not as the structure, so that no enumeration member is loaded while the
    // value is carried around.
    std::optional<std::array<uint8_t, sizeof(D3D12_DEPTH_STENCIL_DESC)>> DepthStencil;
    std::optional<std::array<uint8_t, sizeof(D3D12_DEPTH_STENCIL_DESC1)>> DepthStencil1;

    // Takes the subobject's payload if it is of a raw kind; false for any other kind.
    bool Take(uint32_t type, const uint8_t* payload)
    {
        // True means the subobject is used up and must not go to the parser; false tells
        // ParseStream to copy it into the parser's buffer. A new raw kind needs a slot, a case
        // here and a StoreRaw in the ParseDesc that wants it.
        switch (type)
        {
        case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_IB_STRIP_CUT_VALUE:
            return Keep(IBStripCutValue, payload);
        case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PRIMITIVE_TOPOLOGY:
            return Keep(PrimitiveTopologyType, payload);
        case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_FLAGS:
            return Keep(Flags, payload);
        case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL:
            return Keep(DepthStencil, payload);
        case D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL1:
            return Keep(DepthStencil1, payload);
        default:
            return false;
        }
    }

private:
    template <typename T> static bool Keep(std::optional<T>& slot, const uint8_t* payload)
    {
        // A repeated subobject is dropped here without ending the stream, and the result is still
        // true, so the parser does not see it either.
        if (!slot)
        {
            T value;
            // The payload is a plain byte position in the captured stream, so it is copied out and
            // not read through a typed pointer, which would need alignment.
            std::memcpy(&value, payload, sizeof(value));
            slot = value;
        }
        return true;
    }
};

// Copies the first sizeof(Field) bytes over the field, or leaves the field alone when the slot is
// empty. Bytes may be longer than the field: a 56-byte D3D12_DEPTH_STENCIL_DESC1 fills a 52-byte
// D3D12_DEPTH_STENCIL_DESC with its leading members.
template <typename Field, typename Bytes> void StoreRaw(Field& field, const std::optional<Bytes>& bytes)
{
    // A source shorter than the field would make the copy read past its end, so such a pair does
    // not compile.
    static_assert(sizeof(Bytes) >= sizeof(Field));
    if (bytes)
        std::memcpy(&field, &*bytes, sizeof(field));
}

// Runs the parser over the whole subobjects of the stream (the parser trusts each subobject to fit)
// that are not of a raw kind, and returns those of a raw kind.
RawSubobjects ParseStream(const D3D12_PIPELINE_STATE_STREAM_DESC& stream, LoggedParseHelper& helper)
{
    QOR_LOG_FUNCTION_TOKEN();
    RawSubobjects raw;
    const auto* bytes = static_cast<const uint8_t*>(stream.pPipelineStateSubobjectStream);
    // 8-byte words, so that the parser reads its pointer members aligned.
    std::vector<uint64_t> kept((stream.SizeInBytes + 7) / 8);
    // The offset walks the captured stream and end counts the bytes kept for the parser. For a
    // root signature (16 bytes), Flags (8) and SampleMask (8), offset goes 0, 16, 24, 32 while end
    // goes 0, 16, 16, 24, so SampleMask closes the gap that Flags left. As end cannot pass offset,
    // the buffer sized for the full stream is large enough.
    size_t end = 0;
    size_t offset = 0;
    // A null stream pointer gives no subobjects, and one to three bytes left at the end are too
    // short for a tag and are ignored.
    while (bytes && offset + sizeof(uint32_t) <= stream.SizeInBytes)
    {
        uint32_t type = 0;
        std::memcpy(&type, bytes + offset, sizeof(type));
        const size_t size = SubobjectSize(type);
        // The loop condition keeps offset below the stream size, so the subtraction cannot wrap,
        // even where a damaged stream ends in the middle of a subobject.
        if (size == 0 || size > stream.SizeInBytes - offset)
        {
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "subobject fits the stream: type " + std::to_string(type) + " at byte " +
                                   std::to_string(offset) + " of " + std::to_string(stream.SizeInBytes) +
                                   " ends the stream");
            // Only the rest of the stream is given up; the subobjects gathered so far are still
            // parsed and returned.
            break;
        }
        // Every raw kind has only 32-bit members, so its payload starts at byte 4.
        if (!raw.Take(type, bytes + offset + sizeof(uint32_t)))
        {
            // Copied with its tag and padding, since the parser steps through the buffer by the
            // same wrapper sizes.
            std::memcpy(reinterpret_cast<uint8_t*>(kept.data()) + end, bytes + offset, size);
            end += size;
        }
        // Advances for raw and kept subobjects alike; only end depends on which of the two it was.
        offset += size;
    }
    // The two forms have separate slots, so both can be filled. The choice between them is made in
    // the graphics ParseDesc, and this only reports it.
    if (raw.DepthStencil && raw.DepthStencil1)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "WARNING",
                           "one depth-stencil subobject: the stream holds DEPTH_STENCIL and DEPTH_STENCIL1; "
                           "DEPTH_STENCIL1 is kept");
    // The parser refuses an empty stream as a bad parameter, yet a stream of raw kinds alone
    // leaves nothing to parse, so it is skipped then. The helper copies each subobject into its
    // PipelineStream, so the buffer may go when this function returns.
    if (end != 0 &&
        FAILED(D3DX12ParsePipelineStream(D3D12_PIPELINE_STATE_STREAM_DESC{end, kept.data()}, &helper)))
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "pipeline-state stream parses: the subobjects after the refused one are lost");
    return raw;
}

// The constructors store one of these in m_type, and Type() casts it to DXObjectType, so the
// numbers have to agree with that enumeration. Graphics and compute pipelines made from a stream
// share the last one, so Type() alone does not tell those two apart.
constexpr uint32_t kFromGraphicsDesc = 10;
constexpr uint32_t kFromComputeDesc = 11;
constexpr uint32_t kFromStream = 12;

} // namespace

D3D12PipelineState::D3D12PipelineState(DXObjectID id, int64_t creationCallIndex)
    : D3D12Pageable(id, creationCallIndex)
{
}
D3D12PipelineState::D3D12PipelineState(const D3D12PipelineState& other) = default;
D3D12PipelineState& D3D12PipelineState::operator=(const D3D12PipelineState& other) = default;
D3D12PipelineState::~D3D12PipelineState() = default;
DXObject::DXObjectType D3D12PipelineState::Type() const
{
    return DXObjectType::PipelineState;
}

D3D12GraphicsPipelineState::D3D12GraphicsPipelineState(DXObjectID id, int64_t creationCallIndex,
                                                       const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc)
    : D3D12PipelineState(id, creationCallIndex), m_type(kFromGraphicsDesc)
{
    if (desc)
        m_desc = *desc;
    // Has to come after the assignment: the copied description still points at the caller's
    // arrays, and this step replaces those pointers.
    _OwnPointedParts();
}

D3D12GraphicsPipelineState::D3D12GraphicsPipelineState(DXObjectID id, int64_t creationCallIndex,
                                                       const D3D12_PIPELINE_STATE_STREAM_DESC* stream)
    : D3D12PipelineState(id, creationCallIndex), m_type(kFromStream)
{
    // Parsing fills m_desc and m_viewInstancing with pointers into the caller's arrays, so the
    // owning step can only follow it.
    ParseDesc(stream);
    _OwnPointedParts();
}

// The arrays a description points to live in the converted records' storage, which goes with the frame
// file; a count without its array, or of 0, is left as it is (nothing reads through it).
struct D3D12GraphicsPipelineState::OwnedParts
{
    // Each vector is filled once, after which the description points at its data. Adding to one
    // later could move its storage and leave that pointer behind.
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    std::vector<D3D12_SO_DECLARATION_ENTRY> declarations;
    std::vector<UINT> strides;
    std::vector<D3D12_VIEW_INSTANCE_LOCATION> locations;
    std::deque<std::string> names; // a deque, so that a name's address stays as more are added
};

namespace
{

// Takes the pointer by reference, copies the elements into the vector and then turns the pointer
// to the copy. The copy is shallow: strings named by the elements still belong to the source until
// they are taken separately.
template <typename T, typename Count> void TakeArray(const T*& pointer, Count count, std::vector<T>& owned)
{
    if (!pointer || count == 0)
        return;
    owned.assign(pointer, pointer + count);
    pointer = owned.data();
}

} // namespace

// Gathers everything in a fresh OwnedParts and hands it to m_parts at the end. The old arrays are
// read while the new ones are filled, so the source has to be alive during this call but not after
// it.
void D3D12GraphicsPipelineState::_OwnPointedParts()
{
    auto parts = std::make_shared<OwnedParts>();
    // Copies a semantic name and redirects the pointer to the copy; a null name stays null. A
    // short string may keep its characters inside the std::string object itself, so moving that
    // object would change the address c_str() gave, which is why the container must not move its
    // elements.
    const auto name = [&](const char*& text)
    {
        if (text)
            text = parts->names.emplace_back(text).c_str();
    };
    TakeArray(m_desc.InputLayout.pInputElementDescs, m_desc.InputLayout.NumElements, parts->elements);
    // Walks the owned copies, not the caller's elements. The description already points at these
    // same records, so the new names show through m_desc too.
    for (D3D12_INPUT_ELEMENT_DESC& element : parts->elements)
        name(element.SemanticName);
    TakeArray(m_desc.StreamOutput.pSODeclaration, m_desc.StreamOutput.NumEntries, parts->declarations);
    for (D3D12_SO_DECLARATION_ENTRY& entry : parts->declarations)
        name(entry.SemanticName);
    TakeArray(m_desc.StreamOutput.pBufferStrides, m_desc.StreamOutput.NumStrides, parts->strides);
    TakeArray(m_viewInstancing.pViewInstanceLocations, m_viewInstancing.ViewInstanceCount, parts->locations);
    // Moving the shared pointer hands over ownership without moving the OwnedParts, so every
    // pointer set above stays good.
    m_parts = std::move(parts);
}

// Memberwise copying is enough: the copy's description points into the same OwnedParts, and its
// own m_parts keeps that storage alive even after the original is gone. Copies therefore share the
// arrays, and changing an array through one would show in the others.
D3D12GraphicsPipelineState::D3D12GraphicsPipelineState(const D3D12GraphicsPipelineState& other) = default;
D3D12GraphicsPipelineState&
D3D12GraphicsPipelineState::operator=(const D3D12GraphicsPipelineState& other) = default;
D3D12GraphicsPipelineState::~D3D12GraphicsPipelineState() = default;

void D3D12GraphicsPipelineState::ParseDesc(const D3D12_PIPELINE_STATE_STREAM_DESC* stream)
{
    if (!stream)
        return;
    LoggedParseHelper helper;
    const RawSubobjects raw = ParseStream(*stream, helper);
    // Gives the version-0 description, with the d3dx12 defaults for subobjects that the stream did
    // not hold.
    m_desc = helper.PipelineStream.GraphicsDescV0();
    // The raw values go in after the assignment above, which would otherwise overwrite them with
    // the parser's defaults.
    StoreRaw(m_desc.IBStripCutValue, raw.IBStripCutValue);
    StoreRaw(m_desc.PrimitiveTopologyType, raw.PrimitiveTopologyType);
    StoreRaw(m_desc.Flags, raw.Flags);
    // The version-0 description has no member for view instancing, so it is kept beside m_desc.
    // Its location array still belongs to the caller until _OwnPointedParts runs.
    m_viewInstancing =
        static_cast<const D3D12_VIEW_INSTANCING_DESC&>(helper.PipelineStream.ViewInstancingDesc);
    // DEPTH_STENCIL1 begins with the members of the first form, and adds the depth-bounds test.
    if (raw.DepthStencil1)
    {
        // Only the leading 52 of the 56 bytes fit the version-0 member; the last four hold the
        // depth-bounds switch read below.
        StoreRaw(m_desc.DepthStencilState, raw.DepthStencil1);
        D3D12_DEPTH_STENCIL_DESC1 second;
        std::memcpy(&second, raw.DepthStencil1->data(), sizeof(second));
        // A BOOL is a 32-bit integer, so any nonzero captured value counts as enabled, not just 1.
        m_depthBoundsTest = second.DepthBoundsTestEnable != 0;
    }
    else
    {
        // This form has no depth-bounds member, hence the false below. If the slot is empty too,
        // the depth-stencil state from the parser stays.
        StoreRaw(m_desc.DepthStencilState, raw.DepthStencil);
        m_depthBoundsTest = false;
    }
}

DXObject::DXObjectType D3D12GraphicsPipelineState::Type() const
{
    // Reports how the pipeline was created, not just that it is one: m_type was set by whichever
    // constructor ran.
    return static_cast<DXObjectType>(m_type);
}
// The input-layout and stream-output arrays behind this description live as long as this object or
// a copy sharing its m_parts. A bare copy of the returned structure does not extend their life.
const D3D12_GRAPHICS_PIPELINE_STATE_DESC& D3D12GraphicsPipelineState::Desc() const
{
    return m_desc;
}
bool D3D12GraphicsPipelineState::DepthBoundTestEnabled() const
{
    return m_depthBoundsTest;
}
const D3D12_VIEW_INSTANCING_DESC& D3D12GraphicsPipelineState::ViewInstancingDesc() const
{
    return m_viewInstancing;
}
const D3DShader* D3D12GraphicsPipelineState::VS() const
{
    return m_vs;
}
const D3DShader* D3D12GraphicsPipelineState::PS() const
{
    return m_ps;
}
const D3DShader* D3D12GraphicsPipelineState::DS() const
{
    return m_ds;
}
const D3DShader* D3D12GraphicsPipelineState::HS() const
{
    return m_hs;
}
const D3DShader* D3D12GraphicsPipelineState::GS() const
{
    return m_gs;
}
// The non-const overloads return the stored pointer by reference, so a caller attaches a shader by
// assigning to the call, as in VS() = shader. The constructors do not derive these from the
// bytecode in the description, and the destructor does not delete them, so the shader must outlive
// its use here.
const D3DShader*& D3D12GraphicsPipelineState::VS()
{
    return m_vs;
}
const D3DShader*& D3D12GraphicsPipelineState::PS()
{
    return m_ps;
}
const D3DShader*& D3D12GraphicsPipelineState::DS()
{
    return m_ds;
}
const D3DShader*& D3D12GraphicsPipelineState::HS()
{
    return m_hs;
}
const D3DShader*& D3D12GraphicsPipelineState::GS()
{
    return m_gs;
}

// A compute description has no input layout, stream output or view locations, so there is no
// counterpart to the graphics class's _OwnPointedParts step.
D3D12ComputePipelineState::D3D12ComputePipelineState(DXObjectID id, int64_t creationCallIndex,
                                                     const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc)
    : D3D12PipelineState(id, creationCallIndex), m_type(kFromComputeDesc)
{
    if (desc)
        m_desc = *desc;
}

D3D12ComputePipelineState::D3D12ComputePipelineState(DXObjectID id, int64_t creationCallIndex,
                                                     const D3D12_PIPELINE_STATE_STREAM_DESC* stream)
    : D3D12PipelineState(id, creationCallIndex), m_type(kFromStream)
{
    ParseDesc(stream);
}

D3D12ComputePipelineState::D3D12ComputePipelineState(const D3D12ComputePipelineState& other) = default;
D3D12ComputePipelineState&
D3D12ComputePipelineState::operator=(const D3D12ComputePipelineState& other) = default;
D3D12ComputePipelineState::~D3D12ComputePipelineState() = default;

void D3D12ComputePipelineState::ParseDesc(const D3D12_PIPELINE_STATE_STREAM_DESC* stream)
{
    if (!stream)
        return;
    LoggedParseHelper helper;
    const RawSubobjects raw = ParseStream(*stream, helper);
    m_desc = helper.PipelineStream.ComputeDescV0();
    // Of the raw kinds only the flags have a place in a compute description; the strip-cut value,
    // topology and depth-stencil bytes are left unused if the stream held them. As in the graphics
    // case, this must follow the assignment of m_desc.
    StoreRaw(m_desc.Flags, raw.Flags);
}

DXObject::DXObjectType D3D12ComputePipelineState::Type() const
{
    return static_cast<DXObjectType>(m_type);
}
const D3D12_COMPUTE_PIPELINE_STATE_DESC& D3D12ComputePipelineState::Desc() const
{
    return m_desc;
}
const D3DShader* D3D12ComputePipelineState::CS() const
{
    return m_cs;
}
// Returns the stored pointer by reference, so that the shader can be attached after construction;
// it is not owned here.
const D3DShader*& D3D12ComputePipelineState::CS()
{
    return m_cs;
}

} // namespace vastel
