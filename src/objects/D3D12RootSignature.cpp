// Root signatures and their owned description, whose table entries always point into the same object.
#include "vastel/D3D12RootSignature.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "objects/RawValue.h"
#include "runtime/log/Log.h"

namespace d3d_utilities
{

using vastel::RawValue;

RootSignatureDesc::RootSignatureDesc(const D3D12_ROOT_SIGNATURE_DESC& desc) : m_flags(desc.Flags)
{
    QOR_LOG_FUNCTION_TOKEN();
    // A count without its array is taken as 0, so the loop below never indexes a null pointer.
    uint32_t parameterCount = desc.pParameters ? desc.NumParameters : 0;
    // Too many parameters shorten the list and do not reject the description: of 70, the first 64
    // are kept and keep their indices.
    if (parameterCount > kMaxParameters)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "NumParameters <= 64: " + std::to_string(parameterCount) +
                               " root parameters cut to 64");
        parameterCount = kMaxParameters;
    }
    // Both lists get their full room at once, so the parameter records do not move while this loop
    // adds them.
    m_parameters.reserve(parameterCount);
    m_nativeParameters.reserve(parameterCount);
    for (uint32_t i = 0; i < parameterCount; ++i)
    {
        const D3D12_ROOT_PARAMETER& native = desc.pParameters[i];
        Parameter parameter;
        // Copied as stored: a capture may hold types and visibilities the API does not name.
        std::memcpy(&parameter.ParameterType, &native.ParameterType, sizeof(parameter.ParameterType));
        std::memcpy(&parameter.ShaderVisibility, &native.ShaderVisibility,
                    sizeof(parameter.ShaderVisibility));
        // The type decides which union member is live. The range pointer may be read only for a
        // table, as in any other parameter those bytes are constants or a register.
        if (RawValue(native.ParameterType) == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        {
            const D3D12_ROOT_DESCRIPTOR_TABLE& table = native.DescriptorTable;
            uint32_t rangeCount = table.pDescriptorRanges ? table.NumDescriptorRanges : 0;
            if (rangeCount > kMaxRangesPerTable)
            {
                QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                                   "NumDescriptorRanges <= " + std::to_string(kMaxRangesPerTable) + ": " +
                                       std::to_string(rangeCount) + " ranges of parameter " +
                                       std::to_string(i) + " cut");
                rangeCount = kMaxRangesPerTable;
            }
            // With a count of 0 both ends are the same pointer, possibly null, and the result is
            // an empty list.
            parameter.Ranges.assign(table.pDescriptorRanges, table.pDescriptorRanges + rangeCount);
        }
        else
        {
            // Both forms of the union, as the call gave them.
            std::memcpy(&parameter.Constants, &native.Constants, sizeof(parameter.Constants));
            // The two members share storage, so each is filled from the same bytes: three 32-bit
            // values for Constants, the first two of them for Descriptor. AddParameter later picks
            // the one that fits the type.
            std::memcpy(&parameter.Descriptor, &native.Descriptor, sizeof(parameter.Descriptor));
        }
        AddParameter(std::move(parameter));
    }
    uint32_t samplerCount = desc.pStaticSamplers ? desc.NumStaticSamplers : 0;
    if (samplerCount > kMaxStaticSamplers)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "NumStaticSamplers <= 2032: " + std::to_string(samplerCount) +
                               " static samplers cut");
        samplerCount = kMaxStaticSamplers;
    }
    // The cut count is used for both ends of the copy, and a null array has count 0, so nothing is
    // read from it.
    m_staticSamplers.assign(desc.pStaticSamplers, desc.pStaticSamplers + samplerCount);
}

RootSignatureDesc::RootSignatureDesc(const RootSignatureDesc& other)
    : m_parameters(other.m_parameters), m_staticSamplers(other.m_staticSamplers), m_flags(other.m_flags),
      m_nativeParameters(other.m_nativeParameters)
{
    // The copied native tables still point at the ranges of the other object, and would dangle
    // once it is destroyed.
    _RepointTables();
}

RootSignatureDesc& RootSignatureDesc::operator=(const RootSignatureDesc& other)
{
    // Assigning an object to itself would gain nothing, as its tables already point at its own
    // ranges.
    if (this != &other)
    {
        m_parameters = other.m_parameters;
        m_staticSamplers = other.m_staticSamplers;
        m_flags = other.m_flags;
        m_nativeParameters = other.m_nativeParameters;
        _RepointTables();
    }
    return *this;
}

// Adds one record to each of the two lists, so that index i names the same parameter in both;
// _RepointTables relies on that pairing.
void RootSignatureDesc::AddParameter(Parameter parameter)
{
    D3D12_ROOT_PARAMETER native{};
    std::memcpy(&native.ParameterType, &parameter.ParameterType, sizeof(native.ParameterType));
    std::memcpy(&native.ShaderVisibility, &parameter.ShaderVisibility, sizeof(native.ShaderVisibility));
    // Constants and tables are told apart by their raw type, and every other value, including ones
    // the API does not name, is stored as a root descriptor. A table's union member stays zero
    // here and is filled by _RepointTables.
    const uint32_t type = RawValue(parameter.ParameterType);
    if (type == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        native.Constants = parameter.Constants;
    else if (type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        native.Descriptor = parameter.Descriptor;
    // The move empties the parameter, so it comes after the last read of its members.
    m_parameters.push_back(std::move(parameter));
    m_nativeParameters.push_back(native);
    // The parameter records may have moved: point every table at its own record again.
    _RepointTables();
}

void RootSignatureDesc::_RepointTables()
{
    // Going by the shorter list keeps both index accesses in range even if the lists differ in
    // length.
    const size_t count = std::min(m_parameters.size(), m_nativeParameters.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (RawValue(m_nativeParameters[i].ParameterType) != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            continue;
        D3D12_ROOT_DESCRIPTOR_TABLE& table = m_nativeParameters[i].DescriptorTable;
        const std::vector<D3D12_DESCRIPTOR_RANGE>& ranges = m_parameters[i].Ranges;
        // The count comes from the owned ranges and not from the call, so a table that was cut
        // reports its shortened length.
        table.NumDescriptorRanges = static_cast<UINT>(ranges.size());
        // An empty vector may return a non-null data pointer, so the null is set explicitly.
        table.pDescriptorRanges = ranges.empty() ? nullptr : ranges.data();
    }
}

} // namespace d3d_utilities

namespace vastel
{

// Looks for the first range of the same kind and space that holds the register, and takes over its
// flags and size. Later ranges are not looked at, so their order matters if they overlap. Without
// a match it returns false and changes nothing.
bool ShaderRegisterDesc::Match(const std::vector<ShaderRegisterDescription>& ranges)
{
    // The class bits of this register index a table that translates them to the kind numbers used
    // by the ranges.
    const uint32_t kind = kKindOfClass[Bits & kClassMask];
    for (const ShaderRegisterDescription& range : ranges)
    {
        if (range.Kind != kind || range.RegisterSpace != Space)
            continue;
        // 64-bit bounds: a captured base plus count may pass 2^32.
        const uint64_t base = range.BaseRegister;
        // A count of 0 means no upper end. With base 4 and count 3, registers 4 to 6 match; with
        // count 0, 4 and everything above do. With base 4294967295 and count 2 the end is
        // 4294967297, where a 32-bit sum would wrap to 1 and refuse the base register itself.
        if (Register < base || (range.RegisterCount != 0 && Register >= base + range.RegisterCount))
            continue;
        // Flags are only added, so a bit set before the call survives a range without that flag.
        if (range.FirstFlag)
            Bits |= kFirstFlag;
        if (range.SecondFlag)
            Bits |= kSecondFlag;
        // Keeps the larger size, so a range that states a smaller one, or 0, does not shrink what
        // is already known.
        Size = std::max(Size, range.ConstantBufferSize);
        return true;
    }
    return false;
}

D3D12RootSignature::D3D12RootSignature(DXObjectID id, int64_t creationCallIndex,
                                       d3d_utilities::RootSignatureDesc desc, DXObjectID device)
    : DXObject(id, creationCallIndex), m_desc(std::move(desc)), m_device(device)
{
}
// The default copy relies on the copy constructor of RootSignatureDesc, which points the copied
// tables at the copy's own ranges.
D3D12RootSignature::D3D12RootSignature(const D3D12RootSignature& other) = default;
D3D12RootSignature::~D3D12RootSignature() = default;
DXObject::DXObjectType D3D12RootSignature::Type() const
{
    return DXObjectType::RootSignature;
}
// The native tables in the result point into this object. Copying the RootSignatureDesc itself
// gives an independent one, while copied native parameters stay tied to this object.
const d3d_utilities::RootSignatureDesc& D3D12RootSignature::Description() const
{
    return m_desc;
}

} // namespace vastel
