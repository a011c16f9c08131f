// Builds the D3D12 registrations from their generated rows, and the type table over them.
#include "reflection/D3D12TypeTable.h"

#include <stdexcept>
#include <vector>

#include "reflection/D3D12Rows.h"

namespace Qor::Reflection
{

D3D12Registrations::D3D12Registrations()
{
    for (size_t e = 0; e < kD3D12EnumerationCount; ++e)
    {
        const EnumerationRow& row = kD3D12Enumerations[e];
        EnumerationInfo& info = m_enumerations.emplace_back(row.name, 4);
        for (size_t i = 0; i < row.count; ++i)
            info.AddEnumerator(row.enumerators[i].name, row.enumerators[i].value);
    }
    for (size_t s = 0; s < kD3D12StructureCount; ++s)
    {
        const StructureRow& row = kD3D12Structures[s];
        StructureInfo& info = m_structures.emplace_back(row.name, row.size);
        std::vector<FieldInfo*> fields;
        for (size_t i = 0; i < row.count; ++i)
        {
            const FieldRow& f = row.fields[i];
            FieldInfo& field =
                f.kind == FieldKind::Enum     ? info.AddEnumField(f.name, f.offset, Enumeration(f.ref))
                : f.kind == FieldKind::Nested ? info.AddNestedField(f.name, f.offset, Structure(f.ref))
                                              : info.AddField(f.name, f.offset, f.type);
            if (f.typeName)
                field.SetTypeName(f.typeName);
            field.hint = f.hint;
            field.arrayCount = f.arrayCount;
            if (f.list)
                field.MarkList();
            fields.push_back(&field);
        }
        for (size_t i = 0; i < row.count; ++i)
        {
            const FieldRow& f = row.fields[i];
            if (f.countField >= 0)
                fields[i]->SetCountField(*fields.at(f.countField));
            if (f.selectorField >= 0)
                fields[i]->SetSelector(*fields.at(f.selectorField), f.selectorValue);
        }
    }
}

D3D12Registrations::~D3D12Registrations()
{
    while (!m_structures.empty())
        m_structures.pop_back();
    while (!m_enumerations.empty())
        m_enumerations.pop_back();
}

const D3D12Registrations& D3D12Registrations::Instance()
{
    static const D3D12Registrations registrations;
    return registrations;
}

void InitD3D12Registrations()
{
    D3D12Registrations::Instance();
}

D3D12TypeTable::D3D12TypeTable()
{
    const D3D12Registrations& registrations = D3D12Registrations::Instance();
    for (size_t i = 0; i < enumerations.size(); ++i)
        enumerations[i] = &registrations.Enumeration(i);
    for (size_t i = 0; i < structures.size(); ++i)
        structures[i] = &registrations.Structure(kD3D12EnumerationCount + i);
}

const EnumerationInfo& D3D12TypeTable::Enumeration(D3D12Type entry) const
{
    return *enumerations.at(static_cast<size_t>(entry));
}

const StructureInfo& D3D12TypeTable::Structure(D3D12Type entry) const
{
    const size_t i = static_cast<size_t>(entry);
    if (i < kD3D12EnumerationCount)
        throw std::out_of_range("D3D12 type table entry is an enumeration");
    return *structures.at(i - kD3D12EnumerationCount);
}

} // namespace Qor::Reflection
