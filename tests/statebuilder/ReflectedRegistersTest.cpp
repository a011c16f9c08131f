// Register descriptions read from shader and library-function reflection, over hand-made reflection
// objects (the stand-in compiler reflects DXBC only, and these cases need DXIL's shapes).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statebuilder/ReflectedRegisters.h"

namespace
{

using namespace vastel;

// Feeds AddReflectedRegisters and AddReflectedFunctionRegisters with hand-filled reflection
// objects and compares the descriptions they append, flattened to Range, with fixed tables. Both
// fakes answer binding and buffer queries from a Contents, so the same kBindings must give the
// same kBound through either interface; the shader fake adds input and output signatures. A test
// fills a fake's vectors before the call and leaves them alone during it, because the descriptions
// handed out point into the strings stored there.
struct Binding
{
    std::string name;
    D3D_SHADER_INPUT_TYPE type;
    UINT reg, space, count;
};

// One signature element. The depth and coverage outputs have no numbered register, so their reg is
// 0xFFFFFFFF and only systemValue tells them apart.
struct Parameter
{
    std::string semantic;
    UINT index, reg;
    D3D_NAME systemValue;
};

// A buffer whose description gives its size, or fails when the size is absent.
struct SizedBuffer final : ID3D12ShaderReflectionConstantBuffer
{
    bool described = false;
    UINT size = 0;
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_BUFFER_DESC* out) override
    {
        *out = {};
        // The size is written even when the call fails, so a reader has to go by the HRESULT and
        // not by the filled structure.
        out->Size = size;
        return described ? S_OK : E_FAIL;
    }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByIndex(UINT) override { return nullptr; }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR) override { return nullptr; }
};

// What both reflections answer: bindings, buffers by name (an unknown name gives the failing buffer,
// as the platform's reflection does), and a binding index the reflection cannot describe.
struct Contents
{
    // When false, the GetDesc of either fake fails but still reports the number of bindings.
    bool describes = true;
    std::vector<Binding> bindings;
    std::map<std::string, UINT> bufferSizes;
    // UINT_MAX matches no listed binding, so by default each of them can be described.
    UINT brokenBinding = UINT_MAX;
    // A map keeps its nodes in place when other names are added, so a pointer returned by Buffer
    // stays valid for the life of this object.
    std::map<std::string, SizedBuffer> buffers;
    SizedBuffer unknown;

    // Creates the buffer object at the first request for a known name and returns the same object
    // for later ones. It is not const because it fills that cache.
    ID3D12ShaderReflectionConstantBuffer* Buffer(LPCSTR name)
    {
        const auto size = bufferSizes.find(name);
        if (size == bufferSizes.end())
            return &unknown;
        SizedBuffer& b = buffers[name];
        b.described = true;
        b.size = size->second;
        return &b;
    }
    HRESULT Bind(UINT i, D3D12_SHADER_INPUT_BIND_DESC* out) const
    {
        if (i >= bindings.size() || i == brokenBinding)
            return E_INVALIDARG;
        *out = {};
        // The name is borrowed from the binding, so changing the vector would leave an earlier
        // description with a dangling pointer.
        out->Name = bindings[i].name.c_str();
        out->Type = bindings[i].type;
        out->BindPoint = bindings[i].reg;
        out->Space = bindings[i].space;
        out->BindCount = bindings[i].count;
        return S_OK;
    }
};

// The members both reflection interfaces declare alike, answered from one set of contents.
template <typename Interface> struct FakeBindingReflection : Interface
{
    Contents contents;

    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByIndex(UINT) override
    {
        // Sizes can be found by name only. Asking by index gives the failing buffer, even for a
        // buffer listed in bufferSizes.
        return &contents.unknown;
    }
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByName(LPCSTR name) override
    {
        return contents.Buffer(name);
    }
    HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(UINT i, D3D12_SHADER_INPUT_BIND_DESC* out) override
    {
        return contents.Bind(i, out);
    }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR) override { return nullptr; }
    HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(LPCSTR, D3D12_SHADER_INPUT_BIND_DESC*) override
    {
        return E_INVALIDARG;
    }
};

struct FakeShaderReflection final : FakeBindingReflection<ID3D12ShaderReflection>
{
    std::vector<Parameter> inputs, outputs;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is constant because the tests hold the fakes as local variables; a Release that
    // deleted the object would free stack memory.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_DESC* out) override
    {
        *out = {};
        // These counts bound the reader's loops, so they come from the same vectors that the
        // indexed queries read.
        out->BoundResources = UINT(contents.bindings.size());
        out->InputParameters = UINT(inputs.size());
        out->OutputParameters = UINT(outputs.size());
        return contents.describes ? S_OK : E_FAIL;
    }
    // Shared by the input and output queries; an index past the list fails without touching out.
    static HRESULT Signature(const std::vector<Parameter>& list, UINT i, D3D12_SIGNATURE_PARAMETER_DESC* out)
    {
        if (i >= list.size())
            return E_INVALIDARG;
        *out = {};
        out->SemanticName = list[i].semantic.c_str();
        out->SemanticIndex = list[i].index;
        out->Register = list[i].reg;
        out->SystemValueType = list[i].systemValue;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInputParameterDesc(UINT i, D3D12_SIGNATURE_PARAMETER_DESC* out) override
    {
        return Signature(inputs, i, out);
    }
    HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(UINT i, D3D12_SIGNATURE_PARAMETER_DESC* out) override
    {
        return Signature(outputs, i, out);
    }
    HRESULT STDMETHODCALLTYPE GetPatchConstantParameterDesc(UINT, D3D12_SIGNATURE_PARAMETER_DESC*) override
    {
        return E_INVALIDARG;
    }
    UINT STDMETHODCALLTYPE GetMovInstructionCount() override { return 0; }
    UINT STDMETHODCALLTYPE GetMovcInstructionCount() override { return 0; }
    UINT STDMETHODCALLTYPE GetConversionInstructionCount() override { return 0; }
    UINT STDMETHODCALLTYPE GetBitwiseInstructionCount() override { return 0; }
    D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() override { return D3D_PRIMITIVE_UNDEFINED; }
    BOOL STDMETHODCALLTYPE IsSampleFrequencyShader() override { return FALSE; }
    UINT STDMETHODCALLTYPE GetNumInterfaceSlots() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetMinFeatureLevel(D3D_FEATURE_LEVEL*) override { return E_FAIL; }
    UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT*, UINT*, UINT*) override { return 0; }
    UINT64 STDMETHODCALLTYPE GetRequiresFlags() override { return 0; }
};

// Unlike the shader interface, this one does not derive from IUnknown, so there are no reference
// counting methods to override.
struct FakeFunctionReflection final : FakeBindingReflection<ID3D12FunctionReflection>
{
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_FUNCTION_DESC* out) override
    {
        *out = {};
        out->BoundResources = UINT(contents.bindings.size());
        return contents.describes ? S_OK : E_FAIL;
    }
    ID3D12FunctionParameterReflection* STDMETHODCALLTYPE GetFunctionParameter(INT) override
    {
        return nullptr;
    }
};

// The compared part of a ShaderRegisterDescription, as an aggregate so that expected values can be
// written as plain rows. For example, {3, 0, 0, 0, 0, 7, 1} is kind 3, both flags clear, register
// 0, space 0, size 7, count 1.
struct Range
{
    uint32_t kind;
    uint8_t read, written;
    uint32_t reg, space, size, count;
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& r)
{
    // The flags are cast to int because a uint8_t would be streamed as a character, mostly an
    // unprintable one, in a failure message.
    return out << "{" << r.kind << " " << int(r.read) << int(r.written) << " " << r.reg << " " << r.space
               << " " << r.size << " " << r.count << "}";
}

std::vector<Range> Ranges(const std::vector<ShaderRegisterDescription>& list)
{
    std::vector<Range> ranges;
    for (const auto& r : list)
        ranges.push_back({r.Kind, r.FirstFlag, r.SecondFlag, r.BaseRegister, r.RegisterSpace,
                          r.ConstantBufferSize, r.RegisterCount});
    return ranges;
}

// The order matters, since the results are compared in sequence. The sizes in the remarks are rows
// of 16 bytes: 100 / 16 is 6.25, rounded up to 7.
const std::vector<Binding> kBindings = {
    {"Frame", D3D_SIT_CBUFFER, 0, 0, 1},                // a 100-byte buffer: 7 rows
    {"Undescribed", D3D_SIT_CBUFFER, 1, 0, 1},          // no buffer of that name: 1 row
    {"Output", D3D_SIT_UAV_RWTYPED, 1, 2, 1},           // read and written
    {"Layers", D3D_SIT_TEXTURE, 0, 0, 4},               // an array of four
    {"Samplers", D3D_SIT_SAMPLER, 3, 1, 0},             // unbounded
    {"Feedback", D3D_SIT_UAV_FEEDBACKTEXTURE, 5, 0, 1}, // input type above 12: left out
    {"Scene", D3D_SIT_RTACCELERATIONSTRUCTURE, 9, 0, 1},
};
// Six rows for seven bindings, as Feedback has none. Textures and the acceleration structure share
// kind 1, an unbounded array keeps its count of 0, and a resource that is not a constant buffer
// has size 1.
const std::vector<Range> kBound = {
    {3, 0, 0, 0, 0, 7, 1}, {3, 0, 0, 1, 0, 1, 1}, {2, 1, 1, 1, 2, 1, 1},
    {1, 0, 0, 0, 0, 1, 4}, {7, 0, 0, 3, 1, 1, 0}, {1, 0, 0, 9, 0, 1, 1},
};

// Takes the first list by value, so the shared constant kBound can be passed and is not changed.
template <typename T> std::vector<T> Concat(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReflectedRegisters, BoundResourcesThenTheSignatureRegistersOfTheStage)
{
    const std::vector<Parameter> inputs = {{"POSITION", 0, 0, D3D_NAME_UNDEFINED},
                                           {"SV_VertexID", 0, 1, D3D_NAME_VERTEX_ID}};
    const std::vector<Parameter> outputs = {{"SV_Target", 0, 0, D3D_NAME_TARGET},
                                            {"SV_Target", 1, 1, D3D_NAME_TARGET},
                                            {"SV_Depth", 0, 0xFFFFFFFF, D3D_NAME_DEPTH},
                                            {"SV_Coverage", 0, 0xFFFFFFFF, D3D_NAME_COVERAGE}};
    // All four stages get the same inputs and outputs, so the empty rows for Compute and Geometry
    // show that the stage decides whether a signature is read at all. Vertex takes the inputs as
    // kind 6; Pixel takes the outputs, with targets as 4, depth as 5 and coverage as 1.
    const struct
    {
        ShaderType type;
        std::vector<Range> signature;
    } cases[] = {
        {ShaderType::Vertex, {{6, 0, 0, 0, 0, 1, 1}, {6, 0, 0, 1, 0, 1, 1}}},
        {ShaderType::Pixel,
         {{4, 0, 0, 0, 0, 1, 1},
          {4, 0, 0, 1, 0, 1, 1},
          {5, 0, 0, 0xFFFFFFFF, 0, 1, 1},
          {1, 0, 0, 0xFFFFFFFF, 0, 1, 1}}},
        {ShaderType::Compute, {}},
        {ShaderType::Geometry, {}},
    };
    for (const auto& c : cases)
    {
        FakeShaderReflection reflection;
        reflection.contents.bindings = kBindings;
        reflection.contents.bufferSizes = {{"Frame", 100}};
        reflection.inputs = inputs;
        reflection.outputs = outputs;
        // The list is appended to: what was there stays first.
        std::vector<ShaderRegisterDescription> list(1);
        AddReflectedRegisters(list, c.type, &reflection);
        // The leading row is the default-constructed entry, whose size is already 1 while its
        // other compared fields are 0.
        EXPECT_EQ(Ranges(list), Concat(Concat({{0, 0, 0, 0, 0, 1, 0}}, kBound), c.signature))
            << static_cast<int>(c.type);
    }
}

TEST(ReflectedRegisters, LibraryFunctionsGiveTheirBoundResources)
{
    FakeFunctionReflection function;
    function.contents.bindings = kBindings;
    function.contents.bufferSizes = {{"Frame", 100}};
    std::vector<ShaderRegisterDescription> list;
    AddReflectedFunctionRegisters(list, &function);
    EXPECT_EQ(Ranges(list), kBound);
}

TEST(ReflectedRegisters, FailuresAppendNothingAndUndescribedBindingsAreLeftOut)
{
    FakeShaderReflection failing;
    failing.contents.describes = false;
    // The bindings are filled in although the description fails, so a reader that ignored the
    // failure would find entries to append and the check for an empty list would catch it.
    failing.contents.bindings = kBindings;
    failing.inputs = {{"POSITION", 0, 0, D3D_NAME_UNDEFINED}};
    std::vector<ShaderRegisterDescription> list;
    AddReflectedRegisters(list, ShaderType::Vertex, &failing);
    // A null reflection is accepted and adds nothing, for shaders and for library functions alike.
    AddReflectedRegisters(list, ShaderType::Vertex, nullptr);
    FakeFunctionReflection failingFunction;
    failingFunction.contents.describes = false;
    failingFunction.contents.bindings = kBindings;
    AddReflectedFunctionRegisters(list, &failingFunction);
    AddReflectedFunctionRegisters(list, nullptr);
    EXPECT_TRUE(list.empty());

    // A binding whose description fails is not read as a zero record (a constant buffer at b0).
    FakeFunctionReflection partial;
    partial.contents.bindings = kBindings;
    partial.contents.bufferSizes = {{"Frame", 100}};
    // Index 0 is Frame, so the expected list is kBound without its first row: one failing binding
    // does not stop those after it.
    partial.contents.brokenBinding = 0;
    AddReflectedFunctionRegisters(list, &partial);
    EXPECT_EQ(Ranges(list), std::vector<Range>(kBound.begin() + 1, kBound.end()));
}

} // namespace
