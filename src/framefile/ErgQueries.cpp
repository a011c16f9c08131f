// The erg queries: textures, shaders, geometry and constant buffers of one erg, from the snapshot at its
// call.
#include "framefile/ErgQueries.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "capture/SharedFile.h"
#include "framefile/APIRegion.h"
#include "framefile/CallCategories.h"
#include "objects/ParsePieces.h"
#include "runtime/log/Log.h"
#include "statebuilder/APICallStateBuilder.h"

namespace vastel
{
namespace
{

// The host hears of failures through empty results (and the shader query's result); what was appended
// before stays.
template <typename F> ErgShadersResult Guarded(const char* query, F&& body)
{
    // The body may stop halfway, but this returns normally with a code, which is how a query keeps
    // an exception from reaching its caller. A body that returns early without throwing counts as
    // kErgShadersOk.
    try
    {
        body();
        return kErgShadersOk;
    }
    catch (const std::exception& error)
    {
        // A log line that cannot be made for want of memory is lost; the result still says it.
        try
        {
            QOR_LOG_ERROR(std::string(query) + " failed: " + error.what());
        }
        catch (...)
        {
        }
        // The cast looks at the dynamic type of the caught object, so classes derived from
        // std::bad_alloc, such as std::bad_array_new_length, count as out of memory too. Every
        // other std::exception becomes kErgShadersFailed.
        return dynamic_cast<const std::bad_alloc*>(&error) ? kErgShadersOutOfMemory : kErgShadersFailed;
    }
}

// The kind is the resource type plus one, which keeps 0 free for "no kind": a type value of 3 is
// reported as 4. A missing resource and a swap chain both give 0, so a host that must tell them
// apart has to look at the record's resource pointer.
uint32_t ResourceKindOf(const std::shared_ptr<D3DResource>& resource)
{
    if (!resource)
        return 0;
    const auto type = static_cast<uint32_t>(resource->ResourceType());
    return type == static_cast<uint32_t>(D3DResource::D3DResourceType::SwapChain) ? 0 : type + 1;
}

ErgTexture Texture(std::shared_ptr<D3DResource> resource, ErgViewKind viewKind, uint32_t usage)
{
    ErgTexture record;
    // The kind has to be taken before the next line moves the pointer away; after the move it
    // would be computed from null and come out as 0.
    record.resourceKind = ResourceKindOf(resource);
    record.resource = std::move(resource);
    record.viewKind = viewKind;
    record.usage = usage;
    return record;
}

// Copies the raw view description into the byte storage the record keeps for a view. A null
// description leaves that storage as ErgTexture initialised it, and the record is still appended
// by the callers.
template <typename Desc> void CopyView(ErgTexture& record, const Desc* desc)
{
    // A description type that outgrows the record's view storage stops the build here rather than
    // letting the memcpy run past it.
    static_assert(sizeof(Desc) <= sizeof(record.view));
    if (desc)
        std::memcpy(record.view.bytes, desc, sizeof(Desc));
}

// Bits 2 and 3 of a register description: 1 read, 2 written.
uint32_t AccessOf(const ShaderRegisterDesc& reg)
{
    // With Bits = 13 (binary 1101) the shift gives 3 and the mask keeps 3: read and written. With
    // Bits = 5 (binary 0101) the result is 1, read only.
    return (reg.Bits >> 2) & 3;
}
// The two lowest bits select what a root parameter view is used as: BoundTextures takes class 1 as
// an unordered access view, ConstantBuffersAtErg takes class 2 as a constant buffer. Bits = 13
// gives class 1.
uint32_t RegisterClassOf(const ShaderRegisterDesc& reg)
{
    return reg.Bits & 3;
}

// The part of the contents a view covers, cut at their end. A host may keep it past the frame file: of
// initial bytes it keeps only its own, not the whole resource's.
Qor::ByteView SubView(const Qor::ByteView& data, uint64_t offset, uint64_t size)
{
    // Offset and size are clamped separately and never added, so huge values cannot wrap. For 100
    // bytes of contents, offset 80 and size 50 give start 80 and length 20; offset 120 gives start
    // 100 and length 0, an empty view rather than an error.
    const uint64_t length = data.Size();
    const uint64_t start = std::min(offset, length);
    return utility::NarrowedView(data, start, std::min(size, length - start));
}

void CopyTextures(const ErgLookup& erg, std::vector<ErgTexture>& out)
{
    const APIRegionParameters& p = *erg.Region().Parameters();
    // Side 0 is the source, read from Ids[0] and Values[4]; side 1 is the destination, read from
    // Ids[1] and Values[5]. Both records are appended even when a resource is not found, so the
    // source stays first and the destination second.
    for (int side = 0; side < 2; ++side)
    {
        ErgTexture record = Texture(erg.Resource(p.Ids[side]), kErgViewUnorderedAccess,
                                    side == 0 ? kErgUsageRead : kErgUsageWritten);
        // A copy binds no view, so the description is derived from the resource's own description
        // and the matching value. That needs the resource, hence the test; without it the record
        // keeps its initial view.
        if (record.resource)
            FillFakeViewDescription(record.view.uav, record.resource->Desc(), p.Values[4 + side]);
        out.push_back(std::move(record));
    }
}

void ClearTextures(const ErgLookup& erg, std::vector<ErgTexture>& out)
{
    // The parameters are read by position: Ids[0] is the descriptor heap, Ids[1] the descriptor's
    // offset inside it, and Ids[2] must be nonzero for the clear to report anything.
    const APIRegionParameters& p = *erg.Region().Parameters();
    if (p.Ids[2] == 0)
        return;
    const Qor::CVariantSimpleFlavor& value = erg.Find(p.Ids[0]);
    // The object map can hold another type under this id, so the held type is tested before Get
    // asks for a heap. The null test after it covers a value of the right type that holds an empty
    // pointer.
    if (!Holds<std::shared_ptr<D3D12DescriptorHeap>>(value))
    {
        QOR_LOG_ERROR("cleared view's descriptor heap not found: " + value.HeldTypeName());
        return;
    }
    const auto heap = value.Get<std::shared_ptr<D3D12DescriptorHeap>>();
    if (!heap)
        return;
    // Ids[1] is relative to the heap, while FindDescriptor takes an address, so the heap's CPU
    // start is added first. The result points to a slot that may itself be empty, which is why
    // both the pointer and what it points to are tested.
    const auto* found = heap->FindDescriptor(heap->CPUStartAddress() + p.Ids[1]);
    if (!found || !*found)
    {
        // The clear did write something even if its descriptor is unknown, so the host gets one
        // record with no resource and kind 0 instead of an empty list.
        out.push_back(Texture(nullptr, kErgViewUnorderedAccess, kErgUsageWritten));
        return;
    }
    ErgTexture record =
        Texture(erg.Resource((*found)->Resource()), kErgViewUnorderedAccess, kErgUsageWritten);
    // Only an unordered access descriptor has the description that fits here. For another
    // descriptor type the cast gives null and the record goes out with its resource but without a
    // copied description.
    if (const auto* uav = dynamic_cast<const D3D12DescriptorUAV*>(found->get()))
        CopyView(record, uav->Desc());
    out.push_back(std::move(record));
}

void BoundTextures(const ErgLookup& erg, std::vector<ErgTexture>& out)
{
    // Records come out in a fixed sequence: descriptor views in the parse's order, then root
    // views, then the resources listed in the region's parameters. A region without a command list
    // gives none of the three.
    const D3D12GraphicsCommandList* list = erg.CommandList();
    if (!list)
        return;
    // Read piece by piece: the list a host is handed is not made for a query.
    const ParseResult& parsed = ParseReader::Of(*list);
    // The count is an upper bound for the descriptor pass, since constant buffer views and empty
    // descriptors are skipped below. Root views and listed resources are not counted and may still
    // make the vector grow.
    out.reserve(out.size() + parsed.Count(&ParsePart::Descriptors));
    parsed.ForEach(
        &ParsePart::Descriptors,
        [&](const ShaderDescriptor& bound)
        {
            if (!bound.Descriptor)
                return;
            const auto type = bound.Descriptor->DescriptorType();
            // A shader resource view can only be read, so its usage is fixed. An unordered access
            // view may be read, written or both, so its usage comes from the register's bits
            // through AccessOf. Other descriptor types fall through without a record.
            if (type == D3DDescriptor::D3DDescriptorType::SRV)
            {
                ErgTexture record = Texture(erg.Resource(bound.Descriptor->Resource()),
                                            kErgViewShaderResource, kErgUsageRead);
                if (const auto* srv = dynamic_cast<const D3D12DescriptorSRV*>(bound.Descriptor.get()))
                    CopyView(record, srv->Desc());
                out.push_back(std::move(record));
            }
            else if (type == D3DDescriptor::D3DDescriptorType::UAV)
            {
                ErgTexture record = Texture(erg.Resource(bound.Descriptor->Resource()),
                                            kErgViewUnorderedAccess, AccessOf(bound.Register));
                if (const auto* uav = dynamic_cast<const D3D12DescriptorUAV*>(bound.Descriptor.get()))
                    CopyView(record, uav->Desc());
                out.push_back(std::move(record));
            }
        });
    parsed.ForEach(&ParsePart::RootParameters,
                   [&](const D3D12GraphicsCommandList::RootParameter::View& view)
                   {
                       // A root view names a resource directly and has no descriptor behind it, so
                       // there is no description to copy. The other register classes are skipped
                       // here; class 2 is answered by ConstantBuffersAtErg.
                       if (RegisterClassOf(view.Register) == 1)
                       {
                           ErgTexture record = Texture(erg.Resource(view.Resource), kErgViewUnorderedAccess,
                                                       AccessOf(view.Register));
                           // This overrides the kind Texture derived from the resource: root views
                           // are reported with kind 0 even when their resource was found.
                           record.resourceKind = 0;
                           out.push_back(std::move(record));
                       }
                   });
    // These ids come from the erg's parameters, not from its bindings, so they carry no view and
    // are marked as indirect usage. An id that resolves to nothing still gives a record with a
    // null resource.
    for (const uint64_t id : erg.Region().Parameters()->Resources)
        out.push_back(Texture(erg.Resource(id), kErgViewNone, kErgUsageIndirect));
}

} // namespace

void TexturesAtErg(const std::shared_ptr<IAPIRegion>& erg, std::vector<ErgTexture>& out)
{
    const ErgLookup lookup = ErgLookup::ForQuery(erg, "GetTexturesAtErg");
    if (!lookup)
        return;
    Guarded("GetTexturesAtErg",
            [&]
            {
                // The region's kind decides where textures are looked up: barriers, copies and
                // clears use the region's parameters, while draws and dispatches mainly use what
                // the command list has bound. Other kinds leave the output as it was.
                switch (lookup.Region().Kind())
                {
                case kCategoryBarrier:
                    // A barrier has neither a view nor a direction to report, so its resources are
                    // listed as plain reads in parameter order.
                    for (const uint64_t id : lookup.Region().Parameters()->Resources)
                        out.push_back(Texture(lookup.Resource(id), kErgViewNone, kErgUsageRead));
                    break;
                case kCategoryCopy:
                    CopyTextures(lookup, out);
                    break;
                case kCategoryClear:
                    ClearTextures(lookup, out);
                    break;
                case kCategoryDraw:
                case kCategoryDispatch:
                    BoundTextures(lookup, out);
                    break;
                default:
                    break;
                }
            });
}

namespace
{

// The language the shader query answers a shader under, read without making a listing; 2048 when it has
// none of them. A shader without debug information keeps an empty source file: the first language whose
// files hold text wins, so the host gets the disassembly; with no text anywhere (no shader tools to
// disassemble, or a listing they refused) the bytecode's own language, whose listing is empty, says what the
// shader is, and the empty source file says nothing.
uint32_t AnsweredLanguage(const D3DShader& shader, D3DShader::CodeSummary& summary)
{
    constexpr ShaderCodeLanguage kOrder[] = {ShaderCodeLanguage::Source, ShaderCodeLanguage::Dxbc,
                                             ShaderCodeLanguage::Dxil};
    constexpr ShaderCodeLanguage kBytecodeFirst[] = {ShaderCodeLanguage::Dxbc, ShaderCodeLanguage::Dxil,
                                                     ShaderCodeLanguage::Source};
    // Two rounds: the first accepts only a language whose files hold text, the second any that is
    // present, with bytecode ahead of source. A shader with an empty source file and a DXIL
    // listing fails Source and Dxbc in round one and answers Dxil. If that listing is empty too,
    // round two still answers Dxil, because Source comes last there.
    for (const bool needText : {true, false})
        for (const ShaderCodeLanguage language : needText ? kOrder : kBytecodeFirst)
        {
            // The summary is overwritten at each attempt, so on return it describes the language
            // returned. Callers rely on that pairing.
            summary = shader.SummarizeCode(language);
            if (summary.present && (!needText || summary.holdsText))
                return static_cast<uint32_t>(language);
        }
    // No code the host reads: the record says so by its language and carries no files.
    QOR_LOG_ERROR("shader without source or disassembly");
    // The last attempt may have left values in the summary, and the callers read it after this
    // returns, so it is reset to match an answer without code.
    summary = {};
    return 2048;
}

// Each shader the erg's stages use, in the order the shader query answers them: compute first, then the
// graphics stages whose bytecode is not empty.
template <typename F> void ForEachStageShader(const ErgLookup& lookup, F&& visit)
{
    const D3D12GraphicsCommandList* list = lookup.CommandList();
    if (!list)
        return;
    // Both tests are needed: the length says the stage was given bytecode, the pointer that a
    // shader object exists for it. Visitors receive a reference and so may count on a real shader.
    if (const D3D12ComputePipelineState* compute = list->ComputePipelineState())
        if (compute->Desc().CS.BytecodeLength != 0 && compute->CS())
            visit(*compute->CS());
    if (const D3D12GraphicsPipelineState* graphics = list->GraphicsPipelineState())
    {
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = graphics->Desc();
        // Each stage's bytecode is paired with its shader object. The sequence is VS, PS, DS, HS,
        // GS, not the order of the pipeline, and the host sees records in it, so reordering this
        // table changes the answer.
        const std::pair<const D3D12_SHADER_BYTECODE*, const D3DShader*> stages[] = {
            {&desc.VS, graphics->VS()}, {&desc.PS, graphics->PS()}, {&desc.DS, graphics->DS()},
            {&desc.HS, graphics->HS()}, {&desc.GS, graphics->GS()},
        };
        for (const auto& [bytecode, shader] : stages)
            if (bytecode->BytecodeLength != 0 && shader)
                visit(*shader);
    }
}

} // namespace

// The shader must not be null, as it is dereferenced at once; ForEachStageShader guarantees this
// for the queries in this file.
ErgShader _MakeShaderEntry(uint64_t ergIndex, uint64_t callIndex, const D3DShader* shader)
{
    ErgShader entry;
    entry.ergIndex = ergIndex;
    entry.callIndex = callIndex;
    entry.type = static_cast<uint32_t>(shader->Type());
    D3DShader::CodeSummary summary;
    // This has to come before the code is read: it chooses the language and fills the summary
    // whose `present` flag decides whether CodeFiles is called at all. The answer 2048 thus never
    // reaches CodeFiles as a language.
    entry.language = AnsweredLanguage(*shader, summary);
    // The files are read as the frame file holds them: a listing it no longer keeps is made again for this
    // answer and not kept in the shader.
    if (summary.present)
        shader->CodeFiles(static_cast<ShaderCodeLanguage>(entry.language), entry.code);
    return entry;
}

ErgShaderSummary _MakeShaderSummary(uint64_t ergIndex, uint64_t callIndex, const D3DShader* shader)
{
    ErgShaderSummary entry;
    entry.ergIndex = ergIndex;
    entry.callIndex = callIndex;
    entry.type = static_cast<uint32_t>(shader->Type());
    entry.shaderId = shader->Id();
    D3DShader::CodeSummary summary;
    // The same choice of language as in _MakeShaderEntry, so for one shader the summary and the
    // full record agree on it. The file count and listing flag below describe that language only.
    entry.language = AnsweredLanguage(*shader, summary);
    entry.fileCount = summary.files;
    entry.holdsListing = summary.holdsListing ? 1 : 0;
    return entry;
}

namespace
{

// One record per shader the erg's stages use, made by `make` (ergIndex, callIndex, shader).
template <typename Record>
ErgShadersResult StageShadersAtErg(const char* query, const std::shared_ptr<IAPIRegion>& erg,
                                   std::vector<Record>& out,
                                   Record (*make)(uint64_t, uint64_t, const D3DShader*))
{
    const ErgLookup lookup = ErgLookup::ForQuery(erg, query);
    // Unlike the void queries, this one reports a region that cannot be looked up as a failure, so
    // the host can tell it from an erg without shaders.
    if (!lookup)
        return kErgShadersFailed;
    const uint64_t index = lookup.Region().Index(), call = lookup.Region().LastCall();
    return Guarded(query,
                   [&] {
                       // If `make` throws, for instance when memory runs out while a listing is
                       // rebuilt, the shaders before it stay in the output and the ones after it
                       // are not visited. A caller must check the result before taking the list as
                       // complete.
                       ForEachStageShader(lookup, [&](const D3DShader& shader)
                                          { out.push_back(make(index, call, &shader)); });
                   });
}

} // namespace

ErgShadersResult ShadersAtErg(const std::shared_ptr<IAPIRegion>& erg, std::vector<ErgShader>& out)
{
    return StageShadersAtErg("GetShadersAtErg", erg, out, _MakeShaderEntry);
}

ErgShadersResult ShaderSummariesAtErg(const std::shared_ptr<IAPIRegion>& erg,
                                      std::vector<ErgShaderSummary>& out)
{
    return StageShadersAtErg("GetShaderSummariesAtErg", erg, out, _MakeShaderSummary);
}

int GeometryAtErg(const std::shared_ptr<IAPIRegion>& erg, ErgGeometry* out)
{
    const ErgLookup lookup = ErgLookup::ForQuery(erg, "GetGeometryAtErg");
    // A region that cannot be looked up, or a null output, answers kErgGeometryOk and writes
    // nothing; the caller sees only the fields it passed in.
    if (!lookup || !out)
        return kErgGeometryOk;
    // Kept outside the body and captured by reference, so a code set before an early return inside
    // the body still reaches the caller. Guarded's own result is not used here.
    int result = kErgGeometryOk;
    Guarded("GetGeometryAtErg",
            [&]
            {
                const D3D12GraphicsCommandList* list = lookup.CommandList();
                if (!list)
                    return;
                out->topology = static_cast<uint32_t>(list->PrimitiveTopology());
                const D3D12GraphicsPipelineState* graphics = list->GraphicsPipelineState();
                // This is a pointer into the pipeline state's description, not a copy, so it must
                // not be used after that pipeline state is gone. It is null when no graphics
                // pipeline is set.
                out->inputLayout = graphics ? &graphics->Desc().InputLayout : nullptr;
                const D3D12IndexBufferView& index = list->IndexBuffer();
                // Resource id 0 means no index buffer is bound, as in a non-indexed draw; that is
                // no error, and the vertex buffers are still gathered.
                if (index.Resource != 0)
                {
                    const auto resource = lookup.Resource(index.Resource);
                    if (!resource)
                    {
                        result = kErgGeometryNoIndexResource;
                        // The return leaves the body before the vertex buffers are read, so with
                        // this code the caller has only topology and input layout. It also means a
                        // dynamic vertex buffer cannot overwrite the code.
                        return;
                    }
                    if (resource->DataSize() != 0)
                    {
                        out->indexData = SubView(resource->Data(), index.Offset, index.SizeInBytes);
                        out->indexFormat = static_cast<uint32_t>(index.Format);
                        out->indexBufferId = index.Resource;
                    }
                    // A dynamic buffer changes only the result code; any data found above is still
                    // handed out. Nothing sets the code back to Ok, so one dynamic index or vertex
                    // buffer is enough to mark the whole answer.
                    if (resource->Dynamic())
                        result = kErgGeometryDynamic;
                }
                for (const D3D12VertexBufferView& slot : list->VertexBuffersBySlot())
                {
                    ErgVertexBuffer record;
                    if (const auto resource = lookup.Resource(slot.Resource))
                    {
                        if (resource->DataSize() != 0)
                        {
                            record.resourceId = slot.Resource;
                            record.data = SubView(resource->Data(), slot.Offset, slot.SizeInBytes);
                            record.stride = slot.StrideInBytes;
                        }
                        if (resource->Dynamic())
                            result = kErgGeometryDynamic;
                    }
                    // Appended for empty slots and missing resources too, so position n in the
                    // output stays the nth entry of VertexBuffersBySlot. Skipping a slot would
                    // shift those behind it.
                    out->vertexBuffers.push_back(std::move(record));
                }
            });
    return result;
}

void ConstantBuffersAtErg(const std::shared_ptr<IAPIRegion>& erg, std::vector<ErgConstantBuffer>& out)
{
    const ErgLookup lookup = ErgLookup::ForQuery(erg, "GetConstantBuffersAtErg");
    if (!lookup)
        return;
    Guarded("GetConstantBuffersAtErg",
            [&]
            {
                const D3D12GraphicsCommandList* list = lookup.CommandList();
                if (!list)
                    return;
                const ParseResult& parsed = ParseReader::Of(*list);
                parsed.ForEach(&ParsePart::Descriptors,
                               [&](const ShaderDescriptor& bound)
                               {
                                   // Keeps constant buffer views only, the descriptor type
                                   // BoundTextures passes over. The null test must come first
                                   // because the type is read through the pointer.
                                   if (!bound.Descriptor || bound.Descriptor->DescriptorType() !=
                                                                D3DDescriptor::D3DDescriptorType::CBV)
                                       return;
                                   ErgConstantBuffer record;
                                   record.resource = lookup.Resource(bound.Descriptor->Resource());
                                   if (const auto* cbv =
                                           dynamic_cast<const D3D12DescriptorCBV*>(bound.Descriptor.get()))
                                   {
                                       // A view without a description is reported with size 0. Its
                                       // resource and offset are still filled in, and the record
                                       // is appended even if the resource was not found.
                                       record.size = cbv->Desc() ? cbv->Desc()->SizeInBytes : 0;
                                       record.offset = cbv->Offset();
                                   }
                                   out.push_back(std::move(record));
                               });
                parsed.ForEach(&ParsePart::RootParameters,
                               [&](const D3D12GraphicsCommandList::RootParameter::View& view)
                               {
                                   // The register size counts 16-byte constants, four 32-bit
                                   // components each, so a size of 4 becomes 64 bytes. It is
                                   // widened to 64 bits before the multiplication so that a large
                                   // count cannot wrap. These records follow the ones from
                                   // descriptors.
                                   if (RegisterClassOf(view.Register) == 2)
                                       out.push_back({lookup.Resource(view.Resource),
                                                      uint64_t{view.Register.Size} * 16, view.Offset});
                               });
            });
}

} // namespace vastel
