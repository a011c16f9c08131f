// The layout-text rules: vertex elements, padding, constant and structured buffers, typed buffers,
// vertex inputs and indirect-argument records.
#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "statebuilder/BindingLayoutCache.h"
#include "vastel/PixelFormat.h"

namespace vastel
{

namespace
{

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Sizes from reflection are untrusted: products and sums saturate instead of wrapping.
uint64_t Mul(uint64_t a, uint64_t b)
{
    // Dividing the limit by one factor detects overflow without performing it; the zero test keeps
    // the division valid.
    return a != 0 && b > kMax / a ? kMax : a * b;
}
uint64_t Add(uint64_t a, uint64_t b)
{
    return b > kMax - a ? kMax : a + b;
}
uint64_t Round16(uint64_t x)
{
    // Rounds up to a 16-byte register: 20 becomes 32, while 0 and 32 stay. Values within 15 of the
    // limit saturate, since adding 15 would wrap.
    return x > kMax - 15 ? kMax : (x + 15) & ~uint64_t(15);
}

struct BaseType
{
    const char* name;
    uint32_t size;
};

// Gives the type of one component; ElementText derives the component count from the pixel size.
// Formats not listed, such as those with components of unequal width, become raw bytes.
BaseType ElementBaseType(uint32_t format)
{
    switch (format)
    {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
    case DXGI_FORMAT_R32G32B32_FLOAT:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
        return {"float", 4};
    case DXGI_FORMAT_R32G32B32A32_UINT:
    case DXGI_FORMAT_R32G32B32_UINT:
    case DXGI_FORMAT_R32G32_UINT:
    case DXGI_FORMAT_R32_UINT:
        return {"uint", 4};
    case DXGI_FORMAT_R32G32B32A32_SINT:
    case DXGI_FORMAT_R32G32B32_SINT:
    case DXGI_FORMAT_R32G32_SINT:
    case DXGI_FORMAT_R32_SINT:
        return {"int", 4};
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R16_FLOAT:
        return {"half", 2};
    case DXGI_FORMAT_R16G16B16A16_UNORM:
    case DXGI_FORMAT_R16G16B16A16_UINT:
    case DXGI_FORMAT_R16G16_UNORM:
    case DXGI_FORMAT_R16G16_UINT:
    case DXGI_FORMAT_R16_UNORM:
    case DXGI_FORMAT_R16_UINT:
        return {"ushort", 2};
    case DXGI_FORMAT_R16G16B16A16_SNORM:
    case DXGI_FORMAT_R16G16B16A16_SINT:
    case DXGI_FORMAT_R16G16_SNORM:
    case DXGI_FORMAT_R16G16_SINT:
    case DXGI_FORMAT_R16_SNORM:
    case DXGI_FORMAT_R16_SINT:
        return {"short", 2};
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_UINT:
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R8G8_UINT:
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_R8_UINT:
    case DXGI_FORMAT_A8_UNORM:
    case DXGI_FORMAT_R8G8_B8G8_UNORM:
    case DXGI_FORMAT_G8R8_G8B8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return {"ubyte", 1};
    case DXGI_FORMAT_R8G8B8A8_SNORM:
    case DXGI_FORMAT_R8G8B8A8_SINT:
    case DXGI_FORMAT_R8G8_SNORM:
    case DXGI_FORMAT_R8G8_SINT:
    case DXGI_FORMAT_R8_SNORM:
    case DXGI_FORMAT_R8_SINT:
        return {"byte", 1};
    default:
        return {"xbyte", 1};
    }
}

// Bytes an item of the class occupies, with matrices under packing laid out row by row (or column by column).
uint64_t ClassSize(bool packed, const D3D12_SHADER_TYPE_DESC& type, uint64_t e)
{
    // Here e is the size of one component. Array elements are not counted, so the result is the
    // size of a single item.
    switch (RawValue(type.Class))
    {
    case D3D_SVC_SCALAR:
        return e;
    case D3D_SVC_VECTOR:
        return Mul(e, type.Columns);
    case D3D_SVC_MATRIX_ROWS:
    {
        const uint64_t c = Mul(e, type.Columns);
        // Under packing each row starts on a 16-byte boundary, but the last row is not padded. A
        // float 3x3 has rows of 12 bytes and takes 12 + 2 * 16 = 44 bytes, against 36 unpacked.
        // The zero test keeps Rows - 1 from wrapping.
        return packed ? Add(c, Mul(Round16(c), type.Rows == 0 ? 0 : type.Rows - 1)) : Mul(c, type.Rows);
    }
    case D3D_SVC_MATRIX_COLUMNS:
    {
        const uint64_t c = Mul(e, type.Rows);
        return packed ? Add(c, Mul(Round16(c), type.Columns == 0 ? 0 : type.Columns - 1))
                      : Mul(c, type.Columns);
    }
    default:
        // Structs and other classes have no size of their own; FlattenItems measures a struct
        // through its members.
        return 0;
    }
}

// One variable or struct member. The offset already includes those of all enclosing types, so it
// is relative to the buffer's start, for the first element of any enclosing array.
struct TypeNode
{
    uint64_t offset = 0;
    D3D12_SHADER_TYPE_DESC desc{};
    std::string name;
    std::vector<TypeNode> members;
};

// A leaf of the type tree with its full dotted name. The extent stays 0 until
// ConstantBufferLayoutText sets it to the distance to the next item, so it includes trailing
// padding.
struct Item
{
    uint64_t offset = 0;
    uint64_t extent = 0;
    D3D12_SHADER_TYPE_DESC desc{};
    std::string name;
};

// Hostile reflection may nest a type in itself or multiply arrays into billions of items: both are
// bounded, and a buffer that exceeds a bound gets no text.
constexpr int kMaxTypeDepth = 32;
// One budget of 65536 steps is shared by both flattening passes over a buffer.
constexpr uint64_t kMaxLayoutSteps = 1u << 16;

// Appends the type and, recursively, its members to the list. On false the list may be partly
// filled, and the caller must discard it.
bool FlattenType(bool packed, std::vector<TypeNode>& list, ID3D12ShaderReflectionType* type, const char* name,
                 uint64_t base, int depth, uint64_t& steps)
{
    if (depth > kMaxTypeDepth || ++steps > kMaxLayoutSteps)
        return false;
    D3D12_SHADER_TYPE_DESC desc{};
    if (type->GetDesc(&desc) < 0)
        return false;
    TypeNode node;
    node.offset = Add(base, desc.Offset);
    node.name = name ? name : "";
    if (packed)
    {
        // Compares the size with every row or column padded to 16 bytes against the real size,
        // whose last one is unpadded. A float4x4 gives 64 both ways and stays a matrix; a
        // row-major float3x3 gives 48 against 44 and is split into vectors. Scalars and vectors
        // may differ too, but are left alone.
        const uint64_t e = ShaderVariableTypeSize(RawValue(desc.Type));
        uint64_t c = 0;
        switch (RawValue(desc.Class))
        {
        case D3D_SVC_SCALAR:
            c = Round16(e);
            break;
        case D3D_SVC_VECTOR:
            c = Round16(Mul(e, desc.Columns));
            break;
        case D3D_SVC_MATRIX_ROWS:
            c = Mul(Round16(Mul(e, desc.Columns)), desc.Rows);
            break;
        case D3D_SVC_MATRIX_COLUMNS:
            c = Mul(Round16(Mul(e, desc.Rows)), desc.Columns);
            break;
        default:
            break;
        }
        if (c != ShaderVariableByteSize(packed, desc))
        {
            // The matrix is stored as an array of vectors, one per row (or column).
            const uint64_t elements = std::max<uint64_t>(desc.Elements, 1);
            if (RawValue(desc.Class) == D3D_SVC_MATRIX_ROWS)
            {
                desc.Class = D3D_SVC_VECTOR;
                // An array of two 3x3 matrices becomes six vectors. The product is clamped because
                // the field has only 32 bits.
                desc.Elements = static_cast<UINT>(std::min<uint64_t>(Mul(elements, desc.Rows), UINT32_MAX));
                desc.Rows = 0;
            }
            else if (RawValue(desc.Class) == D3D_SVC_MATRIX_COLUMNS)
            {
                desc.Class = D3D_SVC_VECTOR;
                desc.Elements =
                    static_cast<UINT>(std::min<uint64_t>(Mul(elements, desc.Columns), UINT32_MAX));
                // A stored column has one component per row, so the vector length is the row
                // count. This must follow the element count above, which still needs the original
                // number of columns.
                desc.Columns = desc.Rows;
                desc.Rows = 0;
            }
        }
    }
    node.desc = desc;
    // Only structs are descended into. Their own offset becomes the base for the members.
    if (RawValue(desc.Class) == D3D_SVC_STRUCT)
        for (UINT m = 0; m < desc.Members; ++m)
        {
            ID3D12ShaderReflectionType* member = type->GetMemberTypeByIndex(m);
            if (!member)
                return false;
            if (!FlattenType(packed, node.members, member, type->GetMemberTypeName(m), node.offset, depth + 1,
                             steps))
                return false;
        }
    list.push_back(std::move(node));
    return true;
}

// Expands arrays and structs into leaves in buffer order. On return, end is where the last
// expanded item stops, which the calling level uses to place the next element of an array.
bool FlattenItems(bool packed, const std::vector<TypeNode>& nodes, std::vector<Item>& items,
                  const std::string& prefix, uint64_t base, uint64_t& end, uint64_t& steps)
{
    end = 0;
    for (const TypeNode& node : nodes)
    {
        // The shift added to the node's offset, not an absolute position. For a packed float[3] at
        // offset 16, the first element ends at 20, rounded to 32, so the shift becomes 16 and the
        // next elements land at 32 and 48. Unpacked, the shift would be 4 and the second element
        // at 20.
        uint64_t e = base;
        // Reflection reports 0 elements for a non-array, which still has one item to place.
        const uint64_t elements = std::max<uint64_t>(node.desc.Elements, 1);
        for (uint64_t d = 0; d < elements; ++d)
        {
            // Counted per element, so a huge array stops here before it fills memory with items.
            if (++steps > kMaxLayoutSteps)
                return false;
            // Arrays are unrolled into separate names, such as lights_0.color and lights_1.color.
            const std::string suffix = node.desc.Elements > 1 ? "_" + std::to_string(d) : std::string();
            if (RawValue(node.desc.Class) == D3D_SVC_STRUCT)
            {
                if (!FlattenItems(packed, node.members, items, prefix + node.name + suffix + ".", e, end,
                                  steps))
                    return false;
            }
            else
            {
                items.push_back({Add(e, node.offset), 0, node.desc, prefix + node.name + suffix});
                const uint64_t s = ShaderVariableTypeSize(RawValue(node.desc.Type));
                end = Add(Add(node.offset, e), ClassSize(packed, node.desc, s));
            }
            if (packed)
                end = Round16(end);
            // A struct without members leaves end at 0; the test keeps the subtraction from
            // wrapping.
            e = end >= node.offset ? end - node.offset : 0;
        }
    }
    return true;
}

// Writes the item followed by padding for the rest of its extent: a float3 with an extent of 16
// gives float3, its name and then byte4p. The text thus always accounts for the full extent.
std::string ItemText(bool packed, const D3D12_SHADER_TYPE_DESC& type, const std::string& name,
                     uint64_t extent)
{
    const uint64_t size = ShaderVariableByteSize(packed, type);
    // An item of unknown size, or one that would overlap its successor, is written as raw bytes
    // instead of a type that would not fit.
    if (size == 0 || extent < size)
        return OpaqueText(name, extent);
    const char* base = nullptr;
    switch (RawValue(type.Type))
    {
    case D3D_SVT_BOOL:
    case D3D_SVT_UINT:
    case D3D_SVT_MIN16UINT:
        base = "uint";
        break;
    case D3D_SVT_INT:
    case D3D_SVT_MIN12INT:
    case D3D_SVT_MIN16INT:
        base = "int";
        break;
    case D3D_SVT_FLOAT:
    case D3D_SVT_MIN8FLOAT:
    case D3D_SVT_MIN10FLOAT:
    case D3D_SVT_MIN16FLOAT:
        base = "float";
        break;
    case D3D_SVT_DOUBLE:
        base = "double";
        break;
    default:
        return OpaqueText(name, extent);
    }
    std::string text = base;
    switch (RawValue(type.Class))
    {
    case D3D_SVC_SCALAR:
        break;
    case D3D_SVC_VECTOR:
        text += std::to_string(type.Columns);
        break;
    case D3D_SVC_MATRIX_ROWS:
        text += std::to_string(type.Rows) + "x" + std::to_string(type.Columns);
        break;
    case D3D_SVC_MATRIX_COLUMNS:
        // The suffix t distinguishes column-major storage from the row-major form with the same
        // dimensions.
        text += std::to_string(type.Rows) + "x" + std::to_string(type.Columns) + "t";
        break;
    default:
        return OpaqueText(name, extent);
    }
    if (!name.empty())
        text += " " + name;
    text += ";";
    if (extent > size)
        text += PaddingText(extent - size);
    return text;
}

} // namespace

// Takes the size of a one-by-one extent. Format 0 and formats without a known description give 0,
// which callers must treat as having no layout.
uint64_t ElementByteSize(uint32_t dxgiFormat)
{
    const Qor::PixelFormat* format = dxgiFormat ? Qor::FindPixelFormatForDxgi(dxgiFormat) : nullptr;
    return format ? format->ByteSize(0, Qor::PixelExtent{1, 1}) : 0;
}

std::string ElementText(uint32_t dxgiFormat, const std::string& name)
{
    const uint64_t pixel = ElementByteSize(dxgiFormat);
    if (pixel == 0)
        return {};
    BaseType base = ElementBaseType(dxgiFormat);
    if (pixel % base.size != 0)
        base = {"xbyte", 1};
    std::string text = base.name;
    // The count is left out for a single component: an 8-byte half format gives half4, a 4-byte
    // float format just float. An unlisted 4-byte format gives xbyte4.
    if (pixel / base.size > 1)
        text += std::to_string(pixel / base.size);
    if (!name.empty())
        text += " " + name;
    return text + ";";
}

// Zero bytes give an empty string, so callers can append the result without testing for a gap.
std::string PaddingText(uint64_t bytes)
{
    return bytes == 0 ? std::string() : "byte" + std::to_string(bytes) + "p;";
}

std::string OpaqueText(const std::string& name, uint64_t bytes)
{
    return "xbyte" + std::to_string(bytes) + " " + name + ";";
}

std::string BindingLabel(uint32_t registerType)
{
    switch (registerType)
    {
    case kShaderRegisterResource:
        return "<texture>";
    case kShaderRegisterUav:
        return "<UAV>";
    case kShaderRegisterConstantBuffer:
        return "<cbuffer>";
    case kShaderRegisterTargetOutput:
        return "SV_TARGET";
    case kShaderRegisterDepthOutput:
        return "SV_DEPTH";
    case kShaderRegisterVertexInput:
        return "<vertex_buffer>";
    case kShaderRegisterSampler:
        return "<sampler>";
    default:
        return {};
    }
}

// Minimum-precision types count as 4 bytes, like the full types ItemText writes for them. An
// unsupported type gives 0, which makes ItemText fall back to raw bytes.
uint32_t ShaderVariableTypeSize(uint32_t type)
{
    switch (type)
    {
    case D3D_SVT_BOOL:
    case D3D_SVT_INT:
    case D3D_SVT_FLOAT:
    case D3D_SVT_UINT:
    case D3D_SVT_MIN8FLOAT:
    case D3D_SVT_MIN10FLOAT:
    case D3D_SVT_MIN16FLOAT:
    case D3D_SVT_MIN12INT:
    case D3D_SVT_MIN16INT:
    case D3D_SVT_MIN16UINT:
        return 4;
    case D3D_SVT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

uint64_t ShaderVariableByteSize(bool packed, const D3D12_SHADER_TYPE_DESC& type)
{
    return ClassSize(packed, type, ShaderVariableTypeSize(RawValue(type.Type)));
}

// Sorts the variables, flattens their types into leaves, sizes each leaf by the gap to the next
// and joins the texts. Any inconsistency in the reflection gives an empty string rather than a
// partial layout.
std::string ConstantBufferLayoutText(bool packed, ID3D12ShaderReflectionConstantBuffer* buffer,
                                     const D3D12_SHADER_BUFFER_DESC& desc)
{
    if (!buffer)
        return {};
    struct Variable
    {
        uint64_t start;
        const char* name;
        ID3D12ShaderReflectionType* type;
    };
    std::vector<Variable> variables;
    // Every variable costs a step, so a buffer claiming billions of them is refused before they are read.
    if (desc.Variables > kMaxLayoutSteps)
        return {};
    for (UINT v = 0; v < desc.Variables; ++v)
    {
        ID3D12ShaderReflectionVariable* variable = buffer->GetVariableByIndex(v);
        D3D12_SHADER_VARIABLE_DESC vd{};
        if (!variable || variable->GetDesc(&vd) < 0)
            return {};
        ID3D12ShaderReflectionType* type = variable->GetType();
        if (!type)
            return {};
        variables.push_back({vd.StartOffset, vd.Name, type});
    }
    // The extents below need ascending offsets, which the order of reflection need not provide.
    std::stable_sort(variables.begin(), variables.end(),
                     [](const Variable& a, const Variable& b) { return a.start < b.start; });
    uint64_t steps = 0;
    std::vector<TypeNode> tree;
    for (const Variable& v : variables)
        if (!FlattenType(packed, tree, v.type, v.name, v.start, 0, steps))
            return {};
    std::vector<Item> items;
    uint64_t end = 0;
    if (!FlattenItems(packed, tree, items, std::string(), 0, end, steps))
        return {};
    // Walks backwards so that each item ends where its successor begins. In a 32-byte buffer with
    // items at 0 and 20, the second gets 12 bytes and the first 20. Items sharing an offset, out
    // of order or beyond the buffer's size fail the test, which also keeps the subtraction
    // positive.
    uint64_t limit = desc.Size;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        if (it->offset >= limit)
            return {};
        it->extent = limit - it->offset;
        limit = it->offset;
    }
    // Covers the gap before the first item, or the entire buffer when there are no items.
    std::string text = PaddingText(items.empty() ? desc.Size : items.front().offset);
    for (const Item& item : items)
    {
        std::string name = item.name;
        // Structured buffers wrap their contents in a variable named $Element. The prefix and its
        // dot are removed, so $Element.pos becomes pos and a plain $Element becomes an unnamed
        // item.
        if (name.rfind("$Element", 0) == 0)
        {
            name.erase(0, 8);
            if (!name.empty() && name.front() == '.')
                name.erase(0, 1);
        }
        text += ItemText(packed, item.desc, name, item.extent);
    }
    return text;
}

std::string TypedBufferText(const D3D12_SHADER_INPUT_BIND_DESC& binding)
{
    const char* base = nullptr;
    // Byte-address buffers are read as 32-bit words whatever return type is reported.
    if (RawValue(binding.Type) == D3D_SIT_BYTEADDRESS || RawValue(binding.Type) == D3D_SIT_UAV_RWBYTEADDRESS)
        base = "uint";
    else
        switch (RawValue(binding.ReturnType))
        {
        case D3D_RETURN_TYPE_UNORM:
            base = "ubyte";
            break;
        case D3D_RETURN_TYPE_SNORM:
            base = "byte";
            break;
        case D3D_RETURN_TYPE_SINT:
            base = "int";
            break;
        case D3D_RETURN_TYPE_UINT:
            base = "uint";
            break;
        case D3D_RETURN_TYPE_FLOAT:
            base = "float";
            break;
        case D3D_RETURN_TYPE_DOUBLE:
            base = "double";
            break;
        default:
            return {};
        }
    std::string text = base;
    // Bits 2 and 3 of the flags hold the component count minus one: a value of 4 gives 2
    // components and 12 gives 4. Below 4 there is a single component and no number is written.
    if (binding.uFlags > 3)
        text += std::to_string(binding.uFlags / 4 + 1);
    return text + ";";
}

// System values such as the vertex ID are generated by the pipeline, not read from a vertex
// buffer, so they get no text.
std::string SignatureElementText(const D3D12_SIGNATURE_PARAMETER_DESC& parameter)
{
    if (RawValue(parameter.SystemValueType) != D3D_NAME_UNDEFINED)
        return {};
    const char* base = nullptr;
    switch (RawValue(parameter.ComponentType))
    {
    case D3D_REGISTER_COMPONENT_UINT32:
        base = "uint";
        break;
    case D3D_REGISTER_COMPONENT_SINT32:
        base = "int";
        break;
    case D3D_REGISTER_COMPONENT_FLOAT32:
        base = "float";
        break;
    default:
        return {};
    }
    // Each set mask bit is one component: a float with mask 0x7 gives float3, and a single
    // component is written with its 1.
    return base + std::to_string(std::popcount(static_cast<unsigned>(parameter.Mask))) + ";";
}

// Describes one record of the argument buffer, with fields in the order of the description and
// padding up to the stride. An empty result means the description cannot be laid out.
std::string CommandSignatureLayoutText(const D3D12_COMMAND_SIGNATURE_DESC& desc)
{
    // A root signature holds at most 64 values, so a constant argument of more names no real field.
    constexpr UINT kMaxConstants = 64;
    if (!desc.pArgumentDescs && desc.NumArgumentDescs != 0)
        return {};
    std::string text;
    uint64_t bytes = 0;
    for (UINT i = 0; i < desc.NumArgumentDescs; ++i)
    {
        const D3D12_INDIRECT_ARGUMENT_DESC& argument = desc.pArgumentDescs[i];
        switch (RawValue(argument.Type))
        {
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW:
            text += "uint VertexCountPerInstance;uint InstanceCount;uint StartVertexLocation;uint "
                    "StartInstanceLocation;";
            bytes += 16;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED:
            text += "uint IndexCountPerInstance;uint InstanceCount;uint StartIndexLocation;int "
                    "BaseVertexLocation;uint StartInstanceLocation;";
            bytes += 20;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH:
            text += "uint ThreadGroupCountX;uint ThreadGroupCountY;uint ThreadGroupCountZ;";
            bytes += 12;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW:
            text += "xlong VertexBufferView;uint SizeInBytes;uint StrideInBytes;";
            bytes += 16;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW:
            text += "xlong IndexBufferView;uint SizeInBytes;xint Format;";
            bytes += 16;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT:
        {
            const UINT count = argument.Constant.Num32BitValuesToSet;
            // Tested before the loop, so a huge count cannot build an enormous text.
            if (count > kMaxConstants)
                return {};
            // Names continue from the destination offset: offset 2 with three values gives
            // Constant2 to Constant4. The sum is taken in 64 bits so that it cannot wrap.
            for (UINT c = 0; c < count; ++c)
                text += "xint Constant" +
                        std::to_string(uint64_t(argument.Constant.DestOffsetIn32BitValues) + c) + ";";
            bytes += 4ull * count;
            break;
        }
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW:
            text += "xlong ConstantBufferView;";
            bytes += 8;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW:
            text += "xlong ShaderResourceView;";
            bytes += 8;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW:
            text += "xlong UnorderedAccessView;";
            bytes += 8;
            break;
        // An unknown type adds neither text nor bytes, so its space ends up in the padding at the
        // end.
        default:
            break;
        }
        // Checked after each entry, which stops early on overlong descriptions and guarantees that
        // the final subtraction cannot wrap.
        if (bytes > desc.ByteStride)
            return {};
    }
    // A constant buffer view and a dispatch take 8 + 12 = 20 bytes; with a stride of 32 the record
    // ends in byte12p.
    return text + PaddingText(desc.ByteStride - bytes);
}

} // namespace vastel
