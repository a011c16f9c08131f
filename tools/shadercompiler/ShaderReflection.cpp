// The reflection objects: shader, constant buffers, variables, types; child objects live as long as the
// shader.
#include "shadercompiler/ShaderReflection.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <utility>

#include "shadercompiler/ComObject.h"
#include "shadercompiler/Dxbc.h"
#include "shadercompiler/DxbcTables.h"

namespace vastel::dxbc
{
namespace
{

// A container word as an enumeration's value. An enumeration without a fixed type holds only the values of
// its smallest bit field (range: one past the largest); a word beyond that is carried as the unknown given,
// while an unnamed word within it keeps its number for the host to show.
template <typename E, uint32_t kRange> E EnumValue(uint32_t raw, E unknown)
{
    // With a range of 16, a raw 15 passes through as 15 and a raw 16 becomes the unknown value.
    return raw < kRange ? static_cast<E>(raw) : unknown;
}

D3D_SHADER_INPUT_TYPE InputType(uint32_t raw)
{
    return EnumValue<D3D_SHADER_INPUT_TYPE, 16>(raw, static_cast<D3D_SHADER_INPUT_TYPE>(15));
}
// The fallback is itself a real type, so a word of 4 or more cannot be told from a constant buffer
// by the caller.
D3D_CBUFFER_TYPE BufferType(uint32_t raw)
{
    return EnumValue<D3D_CBUFFER_TYPE, 4>(raw, D3D_CT_CBUFFER);
}
D3D_RESOURCE_RETURN_TYPE ReturnType(uint32_t raw)
{
    return EnumValue<D3D_RESOURCE_RETURN_TYPE, 16>(raw, static_cast<D3D_RESOURCE_RETURN_TYPE>(0));
}
D3D_SRV_DIMENSION Dimension(uint32_t raw)
{
    return EnumValue<D3D_SRV_DIMENSION, 16>(raw, D3D_SRV_DIMENSION_UNKNOWN);
}
D3D_NAME SystemValue(uint32_t raw)
{
    return EnumValue<D3D_NAME, 128>(raw, D3D_NAME_UNDEFINED);
}
D3D_REGISTER_COMPONENT_TYPE ComponentType(uint32_t raw)
{
    return EnumValue<D3D_REGISTER_COMPONENT_TYPE, 4>(raw, D3D_REGISTER_COMPONENT_UNKNOWN);
}
// The named values reach 0xF1, so the smallest bit field is eight bits wide and the range is 256,
// although few values in it have names.
D3D_MIN_PRECISION MinPrecision(uint32_t raw)
{
    return EnumValue<D3D_MIN_PRECISION, 256>(raw, D3D_MIN_PRECISION_DEFAULT);
}

// Describes one type at one offset. It owns nothing: its pointers lead into the shader's
// reflection data and into the lists of TypeObjects, and it has no reference count, so a caller
// may use it only while the shader object lives. An object built with a null type is the
// placeholder, whose GetDesc fails and whose member lookups give null.
class TypeObject final : public ID3D12ShaderReflectionType
{
public:
    // members: the objects of the type's members, which every object of the same type shares.
    TypeObject(const ShaderType* t, uint32_t offset, const std::vector<TypeObject*>* members)
        : m_t(t), m_offset(offset), m_members(members)
    {
    }
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_TYPE_DESC* desc) override;
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetMemberTypeByIndex(UINT index) override;
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetMemberTypeByName(LPCSTR name) override;
    LPCSTR STDMETHODCALLTYPE GetMemberTypeName(UINT index) override
    {
        return m_t && index < m_t->members.size() ? m_t->members[index].name.c_str() : nullptr;
    }
    // Identity is enough to recognise the same type at the same offset, because TypeObjects makes
    // one object for each such pair. The same type at offsets 0 and 16 is two objects, and they
    // compare as S_FALSE.
    HRESULT STDMETHODCALLTYPE IsEqual(ID3D12ShaderReflectionType* type) override
    {
        return type == this ? S_OK : S_FALSE;
    }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetSubType() override { return nullptr; }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetBaseClass() override { return nullptr; }
    UINT STDMETHODCALLTYPE GetNumInterfaces() override { return 0; }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetInterfaceByIndex(UINT) override { return nullptr; }
    HRESULT STDMETHODCALLTYPE IsOfType(ID3D12ShaderReflectionType* type) override
    {
        return type == this ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE ImplementsInterface(ID3D12ShaderReflectionType*) override { return S_FALSE; }

private:
    // Null in the placeholder object only.
    const ShaderType* m_t;
    uint32_t m_offset; // within the parent structure
    // Not null even in the placeholder, which points at an empty list, so it is read without a
    // check.
    const std::vector<TypeObject*>* m_members;
};

// The type objects of a shader, all made with it: one for each type at each offset within a parent that
// the container gives it. Types are shared, so a walk of the tree they form hands out these objects and
// makes none, however often it meets a type.
class TypeObjects
{
public:
    // m_members gets its full size before the first Add, because each object keeps the address of
    // its type's inner list and resizing the outer vector would leave that address dangling. The
    // objects may be made while those lists are still empty, since the second loop fills them in
    // place.
    explicit TypeObjects(const Reflection& r) : m_members(r.types.size()), m_null(nullptr, 0, &m_none)
    {
        // A variable's own type has no parent structure, so it is registered at offset 0, the
        // offset VariableObject later looks up.
        for (const ConstantBuffer& cb : r.constantBuffers)
            for (const Variable& v : cb.variables)
                Add(r, v.type, 0);
        // Goes over the flat type table instead of descending from the variables, so nested types
        // are covered without recursion and a type that refers to itself cannot cause an endless
        // walk. One entry is pushed for each member, the placeholder included, which keeps
        // m_members[i] in step with types[i].members.
        for (size_t i = 0; i < r.types.size(); ++i)
            for (const ShaderType::Member& m : r.types[i].members)
                m_members[i].push_back(Add(r, m.type, m.offset));
    }

    // Makes nothing: a pair that was not registered in the constructor gets the placeholder, so
    // the result is not null.
    TypeObject* Find(size_t type, uint32_t offset)
    {
        const auto it = m_objects.find({type, offset});
        return it != m_objects.end() ? it->second.get() : &m_null;
    }
    TypeObject* Null() { return &m_null; }

private:
    TypeObject* Add(const Reflection& r, size_t type, uint32_t offset)
    {
        // A type index from the container may lie outside the table. With 3 types, index 3 gives
        // the placeholder.
        if (type >= r.types.size())
            return &m_null;
        // The subscript inserts an empty pointer for a new pair, and the reference lets it be
        // filled without a second lookup. A pair met again finds its object already there.
        std::unique_ptr<TypeObject>& object = m_objects[{type, offset}];
        if (!object)
            object = std::make_unique<TypeObject>(&r.types[type], offset, &m_members[type]);
        return object.get();
    }

    // Filled once by the constructor; the outer vector must not grow or shrink afterwards, as the
    // type objects point at its elements.
    std::vector<std::vector<TypeObject*>> m_members; // per type
    // Keyed by type index and offset. The objects are held by pointer, so their addresses stay the
    // same as the map grows.
    std::map<std::pair<size_t, uint32_t>, std::unique_ptr<TypeObject>> m_objects;
    const std::vector<TypeObject*> m_none;
    TypeObject m_null; // what a variable without a type answers
};

class BufferObject;

// One variable of a buffer, or, with a null Variable, the placeholder returned by failed lookups.
// The BufferObject that is passed in owns it, so the back pointer cannot outlive its target.
class VariableObject final : public ID3D12ShaderReflectionVariable
{
public:
    // The type is looked up once here, so the TypeObjects must be complete before any variable is
    // made.
    VariableObject(TypeObjects& types, const Variable* v, BufferObject* buffer)
        : m_v(v), m_buffer(buffer), m_type(v ? types.Find(v->type, 0) : types.Null())
    {
    }
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_VARIABLE_DESC* desc) override
    {
        if (!desc || !m_v)
            return kFail;
        desc->Name = m_v->name.c_str();
        desc->StartOffset = m_v->startOffset;
        desc->Size = m_v->size;
        desc->uFlags = m_v->flags;
        // Null tells the caller that there is no default value. The cast only fits the non-const
        // field of the descriptor: the bytes still belong to the reflection and are not the
        // caller's to change or free.
        desc->DefaultValue =
            m_v->defaultValue.empty() ? nullptr : const_cast<uint8_t*>(m_v->defaultValue.data());
        desc->StartTexture = m_v->startTexture;
        desc->TextureSize = m_v->textureSize;
        desc->StartSampler = m_v->startSampler;
        desc->SamplerSize = m_v->samplerSize;
        return kOk;
    }
    ID3D12ShaderReflectionType* STDMETHODCALLTYPE GetType() override { return m_type; }
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetBuffer() override;
    UINT STDMETHODCALLTYPE GetInterfaceSlot(UINT) override { return 0xFFFFFFFF; }

private:
    const Variable* m_v;
    BufferObject* m_buffer;
    TypeObject* m_type;
};

// One constant buffer and its variables. Lookups that fail return a placeholder object rather than
// null, so a caller can chain calls and learns of the miss when GetDesc returns a failure.
class BufferObject final : public ID3D12ShaderReflectionConstantBuffer
{
public:
    // A null cb makes the placeholder buffer, which has no variables. The variables keep this
    // object's address, so it must stay where it was built; its owner holds it by pointer for that
    // reason.
    BufferObject(TypeObjects& types, const ConstantBuffer* cb) : m_cb(cb)
    {
        // Pushed in the order of cb->variables, so an index is valid for both vectors.
        // GetVariableByName relies on this when it searches one and returns from the other.
        if (cb)
            for (const Variable& v : cb->variables)
                m_variables.push_back(std::make_unique<VariableObject>(types, &v, this));
        // Made for real buffers as well, since they too must answer an unknown name or an index
        // past the end.
        m_null = std::make_unique<VariableObject>(types, nullptr, this);
    }
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_BUFFER_DESC* desc) override
    {
        if (!desc || !m_cb)
            return kFail;
        desc->Name = m_cb->name.c_str();
        desc->Type = BufferType(m_cb->type);
        desc->Variables = UINT(m_cb->variables.size());
        desc->Size = m_cb->size;
        desc->uFlags = m_cb->flags;
        return kOk;
    }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByIndex(UINT index) override
    {
        return index < m_variables.size() ? m_variables[index].get() : m_null.get();
    }
    // The comparison is exact and case-sensitive, and the first variable of a name wins. A null
    // name gets the placeholder, as an unknown one does.
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR name) override
    {
        if (m_cb && name)
            for (size_t i = 0; i < m_cb->variables.size(); ++i)
                if (m_cb->variables[i].name == name)
                    return m_variables[i].get();
        return m_null.get();
    }

private:
    const ConstantBuffer* m_cb;
    std::vector<std::unique_ptr<VariableObject>> m_variables;
    std::unique_ptr<VariableObject> m_null;
};

// Defined here because converting BufferObject to its interface needs the complete class, which is
// only declared where VariableObject is defined.
ID3D12ShaderReflectionConstantBuffer* VariableObject::GetBuffer()
{
    return m_buffer;
}

HRESULT TypeObject::GetDesc(D3D12_SHADER_TYPE_DESC* desc)
{
    if (!desc || !m_t)
        return kFail;
    desc->Class = static_cast<D3D_SHADER_VARIABLE_CLASS>(m_t->classCode);
    desc->Type = static_cast<D3D_SHADER_VARIABLE_TYPE>(m_t->typeCode);
    desc->Rows = m_t->rows;
    desc->Columns = m_t->columns;
    desc->Elements = m_t->elements;
    desc->Members = UINT(m_t->members.size());
    // Comes from this object, not from the shared ShaderType, since one type can sit at different
    // offsets in different parents.
    desc->Offset = m_offset;
    // An unnamed type is reported as null, not as an empty string.
    desc->Name = m_t->name.empty() ? nullptr : m_t->name.c_str();
    return kOk;
}

ID3D12ShaderReflectionType* TypeObject::GetMemberTypeByIndex(UINT index)
{
    // Past the end the answer is null, unlike variable and buffer lookups, which return a
    // placeholder. The placeholder type's list is empty, so it gives null for any index.
    return index < m_members->size() ? (*m_members)[index] : nullptr;
}

ID3D12ShaderReflectionType* TypeObject::GetMemberTypeByName(LPCSTR name)
{
    // The name is found in the type's member data and the object is taken from the parallel list
    // at the same position, so both sizes bound the loop.
    if (m_t && name)
        for (size_t i = 0; i < m_t->members.size() && i < m_members->size(); ++i)
            if (m_t->members[i].name == name)
                return (*m_members)[i];
    return nullptr;
}

// The root of the object tree and the only class here with a reference count. The buffers,
// variables and types it hands out, and the strings and default values in the descriptors it
// fills, belong to it and become invalid when its last reference is released.
class ShaderReflection final : public RefCounted<ID3D12ShaderReflection>
{
public:
    ShaderReflection(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Must succeed once before any other method is used, because the placeholder that failed
    // lookups return does not exist until the end of it. The steps depend on each other: the type
    // objects point into the parsed reflection, and the buffers' variables look up their types
    // while they are constructed.
    bool Init()
    {
        Container c;
        // Parses the object's own copy of the bytes, so the caller's buffer is not needed later. A
        // container that yields no program tokens is refused even if the rest could be read.
        if (!Container::Parse(m_bytes, c) || !ReadReflection(c, m_r) || m_r.tokens.empty())
            return false;
        m_types = std::make_unique<TypeObjects>(m_r);
        // The size taken before the push is the index the new buffer will get. For buffers named
        // A, B, A the map holds A at 0 and B at 1, and the third can be reached only by index 2.
        for (const ConstantBuffer& cb : m_r.constantBuffers)
        {
            // The first buffer of a name keeps it, as a walk in order would find it.
            m_bufferByName.emplace(cb.name, m_buffers.size());
            m_buffers.push_back(std::make_unique<BufferObject>(*m_types, &cb));
        }
        m_null = std::make_unique<BufferObject>(*m_types, nullptr);
        return true;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Query(iid, kIShaderReflection, out);
    }

    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_DESC* d) override
    {
        if (!d)
            return kInvalidArg;
        std::memset(d, 0, sizeof *d);
        const uint32_t* s = m_r.stats.values;
        // Packs the program type above bit 16, the major version in bits 4 to 7 and the minor in
        // bits 0 to 3. A hull shader (type 3) of model 5.0 gives 0x00030050.
        d->Version = (m_r.programType << 16) | (m_r.major << 4) | m_r.minor;
        d->Creator = m_r.creator.c_str();
        d->Flags = m_r.flags;
        d->ConstantBuffers = UINT(m_r.constantBuffers.size());
        d->BoundResources = UINT(m_r.bindings.size());
        d->InputParameters = UINT(m_r.inputs.size());
        d->OutputParameters = UINT(m_r.outputs.size());
        // The slots follow the order of the container's statistics, not the descriptor's fields,
        // and are not contiguous: after slot 18 the next used here is 34. Slots 19 to 21 are
        // returned by the separate instruction count methods below.
        d->InstructionCount = s[0];
        d->TempRegisterCount = s[1];
        d->DefCount = s[2];
        d->DclCount = s[3];
        d->FloatInstructionCount = s[4];
        d->IntInstructionCount = s[5];
        d->UintInstructionCount = s[6];
        d->StaticFlowControlCount = s[7];
        d->DynamicFlowControlCount = s[8];
        d->MacroInstructionCount = s[9];
        d->TempArrayCount = s[10];
        d->ArrayInstructionCount = s[11];
        d->CutInstructionCount = s[12];
        d->EmitInstructionCount = s[13];
        d->TextureNormalInstructions = s[14];
        d->TextureLoadInstructions = s[15];
        d->TextureCompInstructions = s[16];
        d->TextureBiasInstructions = s[17];
        d->TextureGradientInstructions = s[18];
        d->GSOutputTopology = static_cast<D3D_PRIMITIVE_TOPOLOGY>(m_r.gsOutputTopology);
        d->GSMaxOutputVertexCount = m_r.gsMaxOutputVertices;
        d->InputPrimitive = static_cast<D3D_PRIMITIVE>(m_r.gsInputPrimitive);
        d->PatchConstantParameters = UINT(m_r.patchConstants.size());
        d->cGSInstanceCount = m_r.gsInstances;
        // Type 3 is the hull shader, which reports the control points it puts out; for other
        // programs the field holds the input count.
        d->cControlPoints = m_r.programType == 3 ? m_r.outputControlPoints : m_r.inputControlPoints;
        d->HSOutputPrimitive = static_cast<D3D_TESSELLATOR_OUTPUT_PRIMITIVE>(m_r.tessOutputPrimitive);
        d->HSPartitioning = static_cast<D3D_TESSELLATOR_PARTITIONING>(m_r.tessPartitioning);
        d->TessellatorDomain = static_cast<D3D_TESSELLATOR_DOMAIN>(m_r.tessDomain);
        d->cBarrierInstructions = s[34];
        d->cInterlockedInstructions = s[35];
        d->cTextureStoreInstructions = s[36];
        return kOk;
    }
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByIndex(UINT index) override
    {
        return index < m_buffers.size() ? m_buffers[index].get() : m_null.get();
    }
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByName(LPCSTR name) override
    {
        // The null test must come first, since the lookup builds a string_view from the name and
        // that is undefined for a null pointer.
        if (name)
            if (const auto found = m_bufferByName.find(name); found != m_bufferByName.end())
                return m_buffers[found->second].get();
        return m_null.get();
    }
    HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(UINT index, D3D12_SHADER_INPUT_BIND_DESC* desc) override
    {
        if (!desc || index >= m_r.bindings.size())
            return kInvalidArg;
        Fill(m_r.bindings[index], desc);
        return kOk;
    }
    HRESULT STDMETHODCALLTYPE GetInputParameterDesc(UINT index, D3D12_SIGNATURE_PARAMETER_DESC* desc) override
    {
        return Parameter(m_r.inputs, index, desc);
    }
    HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(UINT index,
                                                     D3D12_SIGNATURE_PARAMETER_DESC* desc) override
    {
        // Success proves that desc is set and index is in range, so the test after it may use
        // both. That test reads the raw word, not the translated field, because a word out of
        // range is also translated to undefined and must not be replaced by a name match.
        const HRESULT result = Parameter(m_r.outputs, index, desc);
        // The part records no system value for pixel-shader outputs; reflection names it by semantic.
        if (result >= 0 && m_r.programType == 0 && m_r.outputs[index].systemValue == 0)
            desc->SystemValueType = PixelOutputSystemValue(desc->SemanticName);
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetPatchConstantParameterDesc(UINT index,
                                                            D3D12_SIGNATURE_PARAMETER_DESC* desc) override
    {
        return Parameter(m_r.patchConstants, index, desc);
    }
    // Searches the buffers in order, so if two hold a variable of this name the first buffer's is
    // returned. m_buffers runs parallel to m_r.constantBuffers, so i selects the matching object,
    // which then repeats the search to find its own variable object.
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR name) override
    {
        if (name)
            for (size_t i = 0; i < m_r.constantBuffers.size(); ++i)
                for (const Variable& v : m_r.constantBuffers[i].variables)
                    if (v.name == name)
                        return m_buffers[i]->GetVariableByName(name);
        // The placeholder buffer has no variables, so index 0 is already past its end and gives
        // its placeholder variable.
        return m_null->GetVariableByIndex(0);
    }
    HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(LPCSTR name,
                                                           D3D12_SHADER_INPUT_BIND_DESC* desc) override
    {
        if (!desc || !name)
            return kInvalidArg;
        // The first binding of a name wins. An unknown name gives the same error as a null
        // argument, and leaves desc unwritten.
        for (const Binding& b : m_r.bindings)
            if (b.name == name)
            {
                Fill(b, desc);
                return kOk;
            }
        return kInvalidArg;
    }
    UINT STDMETHODCALLTYPE GetMovInstructionCount() override { return m_r.stats.values[19]; }
    UINT STDMETHODCALLTYPE GetMovcInstructionCount() override { return m_r.stats.values[20]; }
    UINT STDMETHODCALLTYPE GetConversionInstructionCount() override { return m_r.stats.values[21]; }
    UINT STDMETHODCALLTYPE GetBitwiseInstructionCount() override { return 0; }
    D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() override
    {
        return static_cast<D3D_PRIMITIVE>(m_r.gsInputPrimitive);
    }
    BOOL STDMETHODCALLTYPE IsSampleFrequencyShader() override { return m_r.sampleFrequency; }
    UINT STDMETHODCALLTYPE GetNumInterfaceSlots() override { return m_r.linkage.slotCount; }
    // The minor version decides only below major 5: 5.1 gives 11_0, 4.1 gives 10_1 and 4.0 gives
    // 10_0.
    HRESULT STDMETHODCALLTYPE GetMinFeatureLevel(D3D_FEATURE_LEVEL* level) override
    {
        if (!level)
            return kInvalidArg;
        *level = m_r.major >= 5   ? D3D_FEATURE_LEVEL_11_0
                 : m_r.minor >= 1 ? D3D_FEATURE_LEVEL_10_1
                                  : D3D_FEATURE_LEVEL_10_0;
        return kOk;
    }
    // Each pointer is optional, and the return value is the product of all three sizes: 8, 8 and 1
    // give 64.
    UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT* x, UINT* y, UINT* z) override
    {
        if (x)
            *x = m_r.threadGroup[0];
        if (y)
            *y = m_r.threadGroup[1];
        if (z)
            *z = m_r.threadGroup[2];
        return m_r.threadGroup[0] * m_r.threadGroup[1] * m_r.threadGroup[2];
    }
    // The features part's bits, each in its meaning for the program's shader model.
    UINT64 STDMETHODCALLTYPE GetRequiresFlags() override
    {
        UINT64 flags = 0;
        // The shift binds tighter than the mask, so the test takes the single bit f.bit. The same
        // bit may stand for different flags in different models, so an entry counts only if the
        // major version lies within its first and last, both included.
        for (const FeatureInfo& f : kFeatures)
            if ((m_r.featureFlags >> f.bit & 1) && m_r.major >= f.firstMajor && m_r.major <= f.lastMajor)
                flags |= f.requiresFlag;
        return flags;
    }

private:
    // Shared by the lookups by index and by name. Name points into the binding, so it lives as
    // long as the shader object.
    static void Fill(const Binding& b, D3D12_SHADER_INPUT_BIND_DESC* d)
    {
        d->Name = b.name.c_str();
        d->Type = InputType(b.type);
        d->BindPoint = b.bindPoint;
        d->BindCount = b.bindCount;
        d->uFlags = b.flags;
        d->ReturnType = ReturnType(b.returnType);
        d->Dimension = Dimension(b.dimension);
        d->NumSamples = b.numSamples;
        d->Space = b.space;
        d->uID = b.id;
    }

    // Compares the whole semantic without regard to case, so "SV_Target" matches "SV_TARGET".
    // Semantics outside the table stay undefined.
    static D3D_NAME PixelOutputSystemValue(const char* semantic)
    {
        static const std::pair<const char*, D3D_NAME> byName[] = {
            {"SV_TARGET", D3D_NAME_TARGET},
            {"SV_DEPTH", D3D_NAME_DEPTH},
            {"SV_COVERAGE", D3D_NAME_COVERAGE},
            {"SV_DEPTHGREATEREQUAL", D3D_NAME_DEPTH_GREATER_EQUAL},
            {"SV_DEPTHLESSEQUAL", D3D_NAME_DEPTH_LESS_EQUAL},
            {"SV_STENCILREF", D3D_NAME_STENCIL_REF}};
        for (const auto& [name, value] : byName)
            if (strcasecmp(semantic, name) == 0)
                return value;
        return D3D_NAME_UNDEFINED;
    }

    // Common to the input, output and patch constant getters. On a bad index or a null d it writes
    // nothing, and on success SemanticName points into the list's element.
    static HRESULT Parameter(const std::vector<SignatureElement>& list, UINT index,
                             D3D12_SIGNATURE_PARAMETER_DESC* d)
    {
        if (!d || index >= list.size())
            return kInvalidArg;
        const SignatureElement& e = list[index];
        d->SemanticName = e.name.c_str();
        d->SemanticIndex = e.semanticIndex;
        d->Register = e.register_;
        d->SystemValueType = SystemValue(e.systemValue);
        d->ComponentType = ComponentType(e.componentType);
        d->Mask = e.mask;
        d->ReadWriteMask = e.rwMask;
        d->Stream = e.stream;
        d->MinPrecision = MinPrecision(e.minPrecision);
        return kOk;
    }

    std::vector<uint8_t> m_bytes;
    // Must not change after Init: the type, buffer and variable objects hold raw pointers to
    // elements of its vectors, and the keys of m_bufferByName view its strings.
    Reflection m_r;
    std::unique_ptr<TypeObjects> m_types;
    std::vector<std::unique_ptr<BufferObject>> m_buffers;
    // Buffer names (viewing the reflection's own, which never move) to the first buffer of each.
    std::unordered_map<std::string_view, size_t> m_bufferByName;
    // Returned when a buffer lookup fails, and the source of the placeholder variable for
    // GetVariableByName.
    std::unique_ptr<BufferObject> m_null;
};

} // namespace

// On success the caller receives the object and must release it. On each failure out stays null.
HRESULT CreateShaderReflection(std::span<const uint8_t> bytes, ID3D12ShaderReflection** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    try
    {
        // The unique_ptr destroys the object if Init returns false or throws, and gives it up only
        // after Init has succeeded.
        auto object = std::make_unique<ShaderReflection>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        if (!object->Init())
            return kFail;
        *out = object.release();
        return kOk;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
}

} // namespace vastel::dxbc
