// The registered descriptions of the D3D12 pipeline-state and root-signature types, and the table of them.
#pragma once

#include <array>
#include <cstddef>
#include <deque>

#include "reflection/D3D12Types.h"
#include "reflection/Reflection.h"

namespace Qor::Reflection
{

// The descriptions, built once in entry order (every description after those it refers to) and destroyed
// in the reverse order.
class D3D12Registrations
{
public:
    static const D3D12Registrations& Instance();

    const EnumerationInfo& Enumeration(size_t entry) const { return m_enumerations.at(entry); }
    const StructureInfo& Structure(size_t entry) const
    {
        return m_structures.at(entry - kD3D12EnumerationCount);
    }

    D3D12Registrations(const D3D12Registrations&) = delete;
    D3D12Registrations& operator=(const D3D12Registrations&) = delete;

private:
    D3D12Registrations();
    ~D3D12Registrations();

    std::deque<EnumerationInfo> m_enumerations;
    std::deque<StructureInfo> m_structures;
};

// Builds the registrations now; the library's load order calls it.
void InitD3D12Registrations();

// One constant pointer per registered description, in entry order; owns none of them.
class D3D12TypeTable
{
public:
    D3D12TypeTable();

    // std::out_of_range when the entry is not of that kind.
    const EnumerationInfo& Enumeration(D3D12Type entry) const;
    const StructureInfo& Structure(D3D12Type entry) const;

    std::array<const EnumerationInfo*, kD3D12EnumerationCount> enumerations{};
    std::array<const StructureInfo*, kD3D12StructureCount> structures{};
};

} // namespace Qor::Reflection
