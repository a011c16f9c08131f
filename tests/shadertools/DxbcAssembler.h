// Hand-assembled DXBC for the listing tests: operand and opcode tokens, and containers with resource
// definitions, signatures, a feature part and a token stream, laid out as the compiler lays them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace shadertools_test
{

// Operand tokens: four components with a mask, a swizzle or one selected component, or none.
constexpr uint32_t Masked(uint32_t type, uint32_t mask, uint32_t dims = 1)
{
    // The low two bits hold 2 for four components, bits 2 and 3 stay 0 for mask mode, the mask
    // starts at bit 4, the type at bit 12 and the number of indexes at bit 20. Masked(0, 0xF) is
    // 0x001000F2. The index values are tokens of their own that the caller adds after this one.
    return 2 | mask << 4 | type << 12 | dims << 20;
}
constexpr uint32_t Swizzled(uint32_t type, uint32_t swizzle, uint32_t dims = 1)
{
    // Mode 1 in bits 2 and 3 means a swizzle, eight bits wide from bit 4: Swizzled(0, kXyzw) is
    // 0x00100E46.
    return 2 | 1 << 2 | swizzle << 4 | type << 12 | dims << 20;
}
constexpr uint32_t Selected(uint32_t type, uint32_t component, uint32_t dims = 1)
{
    // Mode 2 picks one component by number, not by mask bit, so y is 1: Selected(0, 1) is
    // 0x0010001A.
    return 2 | 2 << 2 | component << 4 | type << 12 | dims << 20;
}
constexpr uint32_t Bare(uint32_t type, uint32_t dims = 1)
{
    // The component count stays 0, as for operands that have no components: Bare(6) is 0x00106000.
    return type << 12 | dims << 20;
}
constexpr uint32_t kImmediate = 0x00004001; // one 32-bit immediate follows
// Two bits for each component, the lowest pair first: 0, 1, 2, 3 packs to binary 11 10 01 00.
constexpr uint32_t kXyzw = 0xE4;

constexpr uint32_t Op(uint32_t opcode, uint32_t length, uint32_t controls = 0)
{
    // The length counts dwords and includes this token and all operand tokens, since a reader
    // steps by it to the next instruction. Op(0x36, 5) is 0x05000036. Controls start at bit 11 and
    // must stay below bit 24 or they would change the length.
    return opcode | controls << 11 | length << 24;
}

// The text a message or a name takes in a token stream: its bytes, a terminator, zeros to a whole dword.
inline std::vector<uint32_t> TextTokens(const std::string& text)
{
    // Adding 4 before dividing leaves room for the terminator: 3 characters fit one token, 4
    // characters take two, and an empty text still takes one.
    std::vector<uint32_t> tokens((text.size() + 4) / 4, 0);
    std::memcpy(tokens.data(), text.data(), text.size());
    return tokens;
}

inline std::vector<uint32_t> Program(uint32_t version, std::vector<uint32_t> body)
{
    // The second token is the length of the whole program in dwords, these two header tokens
    // included, so a body of 3 tokens is stored as 5.
    body.insert(body.begin(), {version, uint32_t(body.size() + 2)});
    return body;
}

// A growing buffer for formats that point forward. U32 returns the offset where it wrote, so a
// caller can put down 0 and fill it in with Set or String once the target's place is known.
// Offsets are kept rather than pointers because the buffer moves as it grows.
class Bytes
{
public:
    size_t U32(uint32_t v)
    {
        const size_t at = data.size();
        data.resize(at + 4);
        std::memcpy(&data[at], &v, 4);
        return at;
    }
    void U16(uint16_t v)
    {
        const size_t at = data.size();
        data.resize(at + 2);
        std::memcpy(&data[at], &v, 2);
    }
    void Set(size_t at, uint32_t v) { std::memcpy(&data[at], &v, 4); }
    uint32_t Here() const { return uint32_t(data.size()); }
    // Writes the string at the end and points the field at it.
    void String(size_t field, const std::string& s)
    {
        // The field is set before the text goes in, while the end of the buffer is still where the
        // string will start. The padding afterwards keeps the next record on a dword boundary.
        Set(field, Here());
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        while (data.size() % 4)
            data.push_back(0);
    }

    std::vector<uint8_t> data;
};

// Variables and members refer to types by pointer without owning them, so each TypeDesc must
// outlive the call that writes it. The address is also its identity: two equal descriptions at
// different addresses are written twice.
struct TypeDesc
{
    uint16_t classCode = 0, typeCode = 0, rows = 1, columns = 1, elements = 0;
    std::string name;
    struct Member
    {
        std::string name;
        const TypeDesc* type;
        uint32_t offset;
    };
    std::vector<Member> members;
};

struct VariableDesc
{
    std::string name;
    uint32_t offset, size, flags;
    const TypeDesc* type;
};

struct BufferDesc
{
    std::string name;
    uint32_t type, size;
    std::vector<VariableDesc> variables;
};

struct BindingDesc
{
    std::string name;
    uint32_t type, returnType, dimension, numSamples, bindPoint, bindCount, flags;
    uint32_t space = 0, id = 0; // written from shader model 5.1 on
};

// Resource definitions of shader model 5 (the 'RD11' header): from 5.1 on, bindings carry space and id.
inline std::vector<uint8_t> ResourceDefinitions(uint32_t programVersion, const std::string& creator,
                                                const std::vector<BufferDesc>& buffers,
                                                const std::vector<BindingDesc>& bindings)
{
    Bytes b;
    // The header is 60 bytes: seven words here and eight more below. The offsets stay 0 until the
    // tables they point at are begun.
    b.U32(uint32_t(buffers.size()));
    const size_t cbOffset = b.U32(0);
    b.U32(uint32_t(bindings.size()));
    const size_t bindOffset = b.U32(0);
    b.U32(programVersion);
    b.U32(0);
    const size_t creatorField = b.U32(0);
    // The low half of the version holds major and minor, so 0x0500 gives bindings of 32 bytes and
    // 0x0501 bindings of 40.
    const bool sm51 = (programVersion & 0xFFFF) >= 0x0501;
    // After the first word come the sizes of the header and of each record: buffer 24, binding 32
    // or 40, variable 40, type 36, member 12. They must match what the loops below write, so a
    // field added there changes a number here.
    for (uint32_t v : {0x25441313u, 60u, 24u, sm51 ? 40u : 32u, 40u, 36u, 12u, 0u})
        b.U32(v);
    b.Set(bindOffset, b.Here());
    // Strings are collected and written last, because text between two records would break the
    // fixed stride of the tables.
    std::vector<std::pair<size_t, std::string>> names;
    for (const BindingDesc& d : bindings)
    {
        names.emplace_back(b.U32(0), d.name);
        for (uint32_t v :
             {d.type, d.returnType, d.dimension, d.numSamples, d.bindPoint, d.bindCount, d.flags})
            b.U32(v);
        if (sm51)
        {
            b.U32(d.space);
            b.U32(d.id);
        }
    }
    b.Set(cbOffset, b.Here());
    std::vector<std::pair<size_t, const BufferDesc*>> variableFields;
    for (const BufferDesc& cb : buffers)
    {
        names.emplace_back(b.U32(0), cb.name);
        b.U32(uint32_t(cb.variables.size()));
        variableFields.emplace_back(b.U32(0), &cb);
        b.U32(cb.size);
        b.U32(0);
        b.U32(cb.type);
    }
    std::vector<std::pair<size_t, const TypeDesc*>> typeFields;
    for (const auto& [field, cb] : variableFields)
    {
        b.Set(field, b.Here());
        for (const VariableDesc& v : cb->variables)
        {
            names.emplace_back(b.U32(0), v.name);
            b.U32(v.offset);
            b.U32(v.size);
            b.U32(v.flags);
            typeFields.emplace_back(b.U32(0), v.type);
            for (uint32_t x : {0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0u})
                b.U32(x);
        }
    }
    // Types, each with its members, written once where they are first named and shared by offset after
    // that, so a member may name a structure already written, its own included.
    std::map<const TypeDesc*, uint32_t> typeAt;
    while (!typeFields.empty())
    {
        // Taken by value, since pop_back destroys the entry and the members pushed below may move
        // the rest.
        const auto [field, t] = typeFields.back();
        typeFields.pop_back();
        if (const auto written = typeAt.find(t); written != typeAt.end())
        {
            b.Set(field, written->second);
            continue;
        }
        // Noted before its members leave the list, so a structure that contains a reference to
        // itself finds this offset and the loop ends.
        typeAt[t] = b.Here();
        b.Set(field, b.Here());
        for (uint16_t v :
             {t->classCode, t->typeCode, t->rows, t->columns, t->elements, uint16_t(t->members.size())})
            b.U16(v);
        // Stays 0 for a type without members, as the name field below does for a type without a
        // name.
        const size_t memberField = b.U32(0);
        for (int i = 0; i < 4; ++i)
            b.U32(0);
        const size_t nameField = b.U32(0);
        if (!t->name.empty())
            names.emplace_back(nameField, t->name);
        if (!t->members.empty())
        {
            b.Set(memberField, b.Here());
            for (const TypeDesc::Member& m : t->members)
            {
                names.emplace_back(b.U32(0), m.name);
                typeFields.emplace_back(b.U32(0), m.type);
                b.U32(m.offset);
            }
        }
    }
    b.String(creatorField, creator);
    for (const auto& [field, name] : names)
        b.String(field, name);
    return b.data;
}

struct ElementDesc
{
    std::string name;
    uint32_t index, systemValue, componentType, register_;
    uint8_t mask, used;
};

inline std::vector<uint8_t> Signature(const std::vector<ElementDesc>& elements)
{
    Bytes b;
    b.U32(uint32_t(elements.size()));
    // Where the elements start, right after these two words. Each element then takes 24 bytes.
    b.U32(8);
    std::vector<std::pair<size_t, std::string>> names;
    for (const ElementDesc& e : elements)
    {
        names.emplace_back(b.U32(0), e.name);
        for (uint32_t v : {e.index, e.systemValue, e.componentType, e.register_})
            b.U32(v);
        // The declared mask goes in the low byte and the used components in the next one: mask 0xF
        // with used 0x3 gives 0x030F.
        b.U32(uint32_t(e.mask) | uint32_t(e.used) << 8);
    }
    for (const auto& [field, name] : names)
        b.String(field, name);
    return b.data;
}

// The two lists run in parallel. Only the number of type ids is written, so tableIds needs as many
// entries as typeIds.
struct ClassSlotDesc
{
    uint32_t span;
    std::vector<uint16_t> typeIds;
    std::vector<uint32_t> tableIds;
};

// The class-linkage part: class types (name, id; no constant-buffer stride, textures or samplers) and
// interface slots.
inline std::vector<uint8_t> ClassLinkage(const std::vector<std::pair<std::string, uint16_t>>& classTypes,
                                         const std::vector<ClassSlotDesc>& slots, uint32_t slotCount)
{
    Bytes b;
    b.U32(0); // class instances
    b.U32(uint32_t(classTypes.size()));
    b.U32(uint32_t(slots.size()));
    b.U32(slotCount);
    b.U32(0);
    const size_t typeOffset = b.U32(0), slotOffset = b.U32(0);
    b.Set(typeOffset, b.Here());
    std::vector<std::pair<size_t, std::string>> names;
    for (const auto& [name, id] : classTypes)
    {
        names.emplace_back(b.U32(0), name);
        b.U16(id);
        for (int i = 0; i < 3; ++i)
            b.U16(0);
    }
    b.Set(slotOffset, b.Here());
    std::vector<std::pair<size_t, const ClassSlotDesc*>> lists;
    for (const ClassSlotDesc& slot : slots)
    {
        b.U32(slot.span);
        b.U32(uint32_t(slot.typeIds.size()));
        lists.emplace_back(b.U32(0), &slot);
        b.U32(0);
    }
    for (const auto& [field, slot] : lists)
    {
        b.Set(field, b.Here());
        for (uint16_t id : slot->typeIds)
            b.U16(id);
        // Type ids are 16 bits wide, so an odd number of them would leave the table ids off a
        // dword boundary: 3 ids take 6 bytes and are padded to 8.
        while (b.data.size() % 4)
            b.data.push_back(0);
        // The table offset is the word right after the type-id offset, so one saved field position
        // serves both.
        b.Set(field + 4, b.Here());
        for (uint32_t id : slot->tableIds)
            b.U32(id);
    }
    for (const auto& [field, name] : names)
        b.String(field, name);
    return b.data;
}

inline std::vector<uint8_t> TokenBytes(const std::vector<uint32_t>& tokens)
{
    std::vector<uint8_t> bytes(tokens.size() * 4);
    std::memcpy(bytes.data(), tokens.data(), bytes.size());
    return bytes;
}

inline std::vector<uint8_t> Container(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts)
{
    Bytes b;
    b.U32(0x43425844); // DXBC
    for (int i = 0; i < 4; ++i)
        b.U32(0); // digest, not checked by a reader
    b.U32(1);
    const size_t total = b.U32(0);
    b.U32(uint32_t(parts.size()));
    std::vector<size_t> offsets;
    // All the offsets come before the first part. With one part, its offset is at byte 32, its
    // header at 36 and its data at 44.
    for (size_t i = 0; i < parts.size(); ++i)
        offsets.push_back(b.U32(0));
    for (size_t i = 0; i < parts.size(); ++i)
    {
        b.Set(offsets[i], b.Here());
        uint32_t code;
        // Copies exactly four characters, so a part's name must have four.
        std::memcpy(&code, parts[i].first.data(), 4);
        b.U32(code);
        b.U32(uint32_t(parts[i].second.size()));
        b.data.insert(b.data.end(), parts[i].second.begin(), parts[i].second.end());
    }
    // Set last, as the total covers the header, the offsets and all the parts.
    b.Set(total, b.Here());
    return b.data;
}

} // namespace shadertools_test
