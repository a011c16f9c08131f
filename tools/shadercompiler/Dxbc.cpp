// DXBC container parsing and the reflection parts: every offset, size and count is checked against its part.
#include "shadercompiler/Dxbc.h"

#include <cstring>
#include <map>

#include "shadercompiler/DxbcTables.h"

namespace vastel::dxbc
{
namespace
{

// Turns the parts of a parsed container into a Reflection. ReadReflection drives the work: it
// takes the token stream first, scans it for declarations, then reads the resource definitions,
// signatures, feature flags, class linkage and statistics. The resource, signature and linkage
// readers go through a Reader, whose failure state is sticky, so they can read several fields and
// test ok() afterwards. A reader that fails leaves either a reason text or null, and null is
// reported as a read outside the part. On failure the Reflection keeps what was filled in before.
constexpr uint32_t kRdef = FourCC('R', 'D', 'E', 'F');
constexpr uint32_t kRd11 = 0x25441313; // the shader-model 5 header's tag
// Bounds the recursion of RdefReader::Type, so a long chain of nested structures in the part
// cannot exhaust the stack.
constexpr size_t kMaxTypeDepth = 32;
constexpr uint32_t kSystemValueSampleIndex = 10; // the token stream's name of SV_SampleIndex
// Records share names, values and tables by offset, so a small part can name one long string thousands of
// times; what a reader copies out of a part is held to a few times the part itself.
constexpr uint64_t kCopiesPerByte = 8;
// The fixed allowance on top of the multiple lets a small part share names freely: 100 bytes of
// data give a budget of 100 * 8 + 4096 = 4896 bytes.
constexpr uint64_t kCopySlack = 4096;

// Returns false in every case, so a caller can record the reason and leave in one return
// statement. A null error drops the text.
bool Fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

// The reason a part's reader gave, or the part's own words for a read outside it.
bool FailPart(std::string* error, const char* part, const char* reason, const char* outside)
{
    // With a reason the text reads "signature: <reason>"; without one it reads "signature outside
    // its part".
    return Fail(error, reason ? std::string(part) + ": " + reason : std::string(part) + " " + outside);
}

// Bounded little-endian reads over one part; a read outside it marks the reader bad and yields 0.
class Reader
{
public:
    // The budget belongs to one Reader and is not refilled, so all strings, tables and byte runs
    // taken through the same reader add up against it.
    explicit Reader(std::span<const uint8_t> data)
        : m_data(data), m_copyBudget(data.size() * kCopiesPerByte + kCopySlack)
    {
    }

    uint32_t U32(size_t offset)
    {
        // The offset is tested before the subtraction because the sizes are unsigned: an offset
        // past the end would wrap to a huge remainder and pass. With 10 bytes, offset 6 is the
        // last that fits.
        if (offset > m_data.size() || m_data.size() - offset < 4)
        {
            m_ok = false;
            return 0;
        }
        uint32_t v;
        // Copied rather than read through a cast pointer, since an offset from the part can have
        // any alignment.
        std::memcpy(&v, m_data.data() + offset, 4);
        return v;
    }
    uint16_t U16(size_t offset)
    {
        if (offset > m_data.size() || m_data.size() - offset < 2)
        {
            m_ok = false;
            return 0;
        }
        uint16_t v;
        std::memcpy(&v, m_data.data() + offset, 2);
        return v;
    }
    uint8_t U8(size_t offset)
    {
        if (offset >= m_data.size())
        {
            m_ok = false;
            return 0;
        }
        return m_data[offset];
    }
    // A zero-terminated string inside the part; an unterminated one is refused.
    std::string String(size_t offset)
    {
        if (offset >= m_data.size())
        {
            m_ok = false;
            return {};
        }
        const auto* begin = reinterpret_cast<const char*>(m_data.data() + offset);
        // The search is limited to the bytes left in the part, so a missing terminator cannot lead
        // it into whatever follows.
        const void* end = std::memchr(begin, 0, m_data.size() - offset);
        if (!end)
        {
            m_ok = false;
            return {};
        }
        const size_t length = size_t(static_cast<const char*>(end) - begin);
        // The terminator is charged too, so even an empty string costs one byte and a table of
        // empty names still uses up budget.
        if (!Charge(length + 1))
            return {};
        return std::string(begin, length);
    }
    // Whether count records of the given size fit at offset; they count as copied.
    bool Fits(size_t offset, uint64_t count, size_t size)
    {
        // count is 64 bits wide, so a 32-bit count from the part times a small record size cannot
        // overflow before the comparison.
        if (offset > m_data.size() || count * size > m_data.size() - offset)
            m_ok = false;
        // A reader that is already bad answers false even for a table that fits, so one call
        // covers earlier failures as well. The charge is taken on each call, so a table shared by
        // many records is paid for every time it is named.
        return m_ok && Charge(count * size);
    }
    // Bytes the caller copies.
    std::span<const uint8_t> Bytes(size_t offset, size_t size)
    {
        if (offset > m_data.size() || size > m_data.size() - offset)
        {
            m_ok = false;
            return {};
        }
        if (!Charge(size))
            return {};
        // The result is a view into the part, not a copy; it is valid only while the part's data
        // lives.
        return m_data.subspan(offset, size);
    }
    bool ok() const { return m_ok; }
    void MarkBad(const char* reason = nullptr)
    {
        // Only the first failure may set the reason. If an out-of-range read came first, a later
        // call leaves the reason null and the message still speaks of that read.
        if (m_ok && reason)
            m_reason = reason;
        m_ok = false;
    }
    // Why the reader stopped, when it was not a read outside the part.
    const char* Reason() const { return m_reason; }

private:
    bool Charge(uint64_t bytes)
    {
        // Compared before subtracting, so the unsigned budget cannot wrap around to a large value.
        if (bytes > m_copyBudget)
        {
            MarkBad("names, values or tables repeated beyond 8 times the part's size");
            return false;
        }
        m_copyBudget -= bytes;
        return true;
    }

    std::span<const uint8_t> m_data;
    uint64_t m_copyBudget;
    bool m_ok = true;
    // Holds string literals only, which is why the readers can hand it out after the Reader itself
    // is gone.
    const char* m_reason = nullptr;
};

// Reads buffers, variables, bindings and types into the Reflection it was given. Read is meant for
// one call per object: the type maps and the copy budget carry over the whole part.
class RdefReader
{
public:
    RdefReader(std::span<const uint8_t> data, Reflection& out) : r(data), m_out(out) {}

    bool Read()
    {
        const uint32_t cbCount = r.U32(0), cbOffset = r.U32(4), bindCount = r.U32(8), bindOffset = r.U32(12);
        const uint32_t version = r.U32(16);
        m_out.flags = r.U32(20);
        m_out.creator = r.String(r.U32(24));
        // The major version is the second byte: a low half of 0x0500 gives 5. It decides the size
        // of variable records and whether types carry a name.
        const uint32_t major = (version >> 8) & 0xFF;
        m_sm5 = major >= 5;
        size_t bindSize = 32;
        // The tag is read only for major version 5 and up, because an older header may end before
        // offset 28 and the read would mark the reader bad. A recorded binding size of 40 or more
        // selects the records with register space and id.
        if (m_sm5 && r.U32(28) == kRd11)
        {
            bindSize = r.U32(40) >= 40 ? 40 : 32;
            m_sm51 = bindSize == 40;
        }
        // Checking both tables before the loops ties the counts to the part's size. A count of
        // 0xFFFFFFFF is refused here instead of growing the vectors record by record.
        if (!r.ok() || !r.Fits(bindOffset, bindCount, bindSize) || !r.Fits(cbOffset, cbCount, 24))
            return false;
        for (uint32_t i = 0; i < bindCount; ++i)
        {
            const size_t at = bindOffset + size_t(i) * bindSize;
            Binding b;
            b.name = r.String(r.U32(at));
            b.type = r.U32(at + 4);
            b.returnType = r.U32(at + 8);
            b.dimension = r.U32(at + 12);
            b.numSamples = r.U32(at + 16);
            b.bindPoint = r.U32(at + 20);
            b.bindCount = r.U32(at + 24);
            b.flags = r.U32(at + 28);
            if (m_sm51)
            {
                b.space = r.U32(at + 32);
                b.id = r.U32(at + 36);
            }
            m_out.bindings.push_back(std::move(b));
        }
        // The newer record adds four words for texture and sampler ranges: 24 + 16 = 40 bytes.
        const size_t varSize = m_sm5 ? 40 : 24;
        for (uint32_t i = 0; i < cbCount && r.ok(); ++i)
        {
            const size_t at = cbOffset + size_t(i) * 24;
            ConstantBuffer cb;
            cb.name = r.String(r.U32(at));
            const uint32_t varCount = r.U32(at + 4), varOffset = r.U32(at + 8);
            cb.size = r.U32(at + 12);
            cb.flags = r.U32(at + 16);
            cb.type = r.U32(at + 20);
            // Several buffers can point at one variable table, so each use is checked and charged
            // on its own.
            if (!r.Fits(varOffset, varCount, varSize))
                return false;
            for (uint32_t v = 0; v < varCount && r.ok(); ++v)
            {
                const size_t va = varOffset + size_t(v) * varSize;
                Variable var;
                var.name = r.String(r.U32(va));
                var.startOffset = r.U32(va + 4);
                var.size = r.U32(va + 8);
                var.flags = r.U32(va + 12);
                var.type = Type(r.U32(va + 16), 0);
                // Offset 0 means the variable has no default value. If the bytes do not fit, the
                // span is empty and the reader turns bad, which ends the loop.
                if (const uint32_t def = r.U32(va + 20); def != 0)
                {
                    const auto bytes = r.Bytes(def, var.size);
                    var.defaultValue.assign(bytes.begin(), bytes.end());
                }
                if (m_sm5)
                {
                    var.startTexture = r.U32(va + 24);
                    var.textureSize = r.U32(va + 28);
                    var.startSampler = r.U32(va + 32);
                    var.samplerSize = r.U32(va + 36);
                }
                cb.variables.push_back(std::move(var));
            }
            m_out.constantBuffers.push_back(std::move(cb));
        }
        // Failures inside the loops surface here: a bad name or value yields an empty string or 0
        // and the whole part is then refused.
        return r.ok();
    }
    const char* Reason() const { return r.Reason(); }

private:
    // Types are shared by offset. A type met again while its own members are read contains itself, and its
    // tree would never end: the definitions are refused.
    size_t Type(uint32_t offset, size_t depth)
    {
        // A type already known is returned by its index, so variables that share a type share one
        // entry. If type A holds B and B holds A, the second visit to A finds it still marked as
        // being read.
        if (auto it = m_typeAt.find(offset); it != m_typeAt.end())
        {
            if (m_reading[it->second])
                r.MarkBad("a structure type contains itself");
            return it->second;
        }
        // The slot is claimed and registered before the members are read, so that a member
        // pointing back here is found in the map instead of recursing forever.
        const size_t index = m_out.types.size();
        m_out.types.emplace_back();
        m_reading.push_back(true);
        m_typeAt[offset] = index;
        // Filled as a local and moved in at the end: reading members appends to the types vector,
        // which may reallocate and would invalidate a reference to this entry.
        ShaderType t;
        t.classCode = r.U16(offset);
        t.typeCode = r.U16(offset + 2);
        t.rows = r.U16(offset + 4);
        t.columns = r.U16(offset + 6);
        t.elements = r.U16(offset + 8);
        const uint32_t memberCount = r.U16(offset + 10);
        const uint32_t memberOffset = r.U32(offset + 12);
        if (m_sm5)
        {
            if (const uint32_t nameOffset = r.U32(offset + 32); nameOffset != 0)
                t.name = r.String(nameOffset);
        }
        // The outermost type has depth 0, so types at depths 0 to 31 may have members. A type
        // without members is accepted at depth 32.
        if (memberCount && depth >= kMaxTypeDepth)
            r.MarkBad("structure types nested more than 32 deep");
        else if (memberCount && r.Fits(memberOffset, memberCount, 12))
            for (uint32_t m = 0; m < memberCount && r.ok(); ++m)
            {
                const size_t ma = memberOffset + size_t(m) * 12;
                std::string name = r.String(r.U32(ma));
                const size_t memberType = Type(r.U32(ma + 4), depth + 1);
                t.members.push_back({std::move(name), memberType, r.U32(ma + 8)});
            }
        m_out.types[index] = std::move(t);
        m_reading[index] = false;
        return index;
    }

    Reader r;
    Reflection& m_out;
    bool m_sm5 = false;
    bool m_sm51 = false;
    // Offset of a type record in the part to its index in Reflection::types. m_reading is indexed
    // the same way, so both vectors must grow together.
    std::map<uint32_t, size_t> m_typeAt;
    std::vector<bool> m_reading; // per type: its members are being read
};

// Reads one signature part of either layout; the part's code alone decides the record size. On
// false, reason is null for a read outside the part, and out may hold elements already read.
bool ReadSignature(const Part& part, std::vector<SignatureElement>& out, const char*& reason)
{
    Reader r(part.data);
    const auto done = [&](bool ok)
    {
        reason = r.Reason();
        return ok;
    };
    const uint32_t count = r.U32(0), offset = r.U32(4);
    const uint32_t code = part.code;
    const bool withStream = code == FourCC('O', 'S', 'G', '5') || code == FourCC('I', 'S', 'G', '1') ||
                            code == FourCC('O', 'S', 'G', '1') || code == FourCC('P', 'S', 'G', '1');
    const bool withPrecision = code == FourCC('I', 'S', 'G', '1') || code == FourCC('O', 'S', 'G', '1') ||
                               code == FourCC('P', 'S', 'G', '1');
    // Gives 24 bytes for the plain parts, 28 for OSG5 (stream added) and 32 for ISG1, OSG1 and
    // PSG1 (stream and precision).
    const size_t size = 24 + (withStream ? 4 : 0) + (withPrecision ? 4 : 0);
    if (!r.ok() || !r.Fits(offset, count, size))
        return done(false);
    for (uint32_t i = 0; i < count; ++i)
    {
        size_t at = offset + size_t(i) * size;
        SignatureElement e;
        if (withStream)
        {
            e.stream = r.U32(at);
            // Steps over the leading stream word so that the offsets below hold for every layout.
            // The precision at + 24 is therefore byte 28 of a 32-byte record.
            at += 4;
        }
        e.name = r.String(r.U32(at));
        e.semanticIndex = r.U32(at + 4);
        e.systemValue = r.U32(at + 8);
        e.componentType = r.U32(at + 12);
        e.register_ = r.U32(at + 16);
        e.mask = r.U8(at + 20);
        e.rwMask = r.U8(at + 21);
        if (withPrecision)
            e.minPrecision = r.U32(at + 24);
        out.push_back(std::move(e));
    }
    return done(r.ok());
}

bool ReadClassLinkage(const Part& part, ClassLinkage& out, const char*& reason)
{
    Reader r(part.data);
    const auto done = [&](bool ok)
    {
        reason = r.Reason();
        return ok;
    };
    const uint32_t instanceCount = r.U32(0), typeCount = r.U32(4), slotRecords = r.U32(8),
                   instanceOffset = r.U32(16), typeOffset = r.U32(20), slotOffset = r.U32(24);
    // Set before the tables are checked, so it says that the part exists, not that it was read to
    // the end.
    out.present = true;
    out.slotCount = r.U32(12);
    if (!r.ok() || !r.Fits(instanceOffset, instanceCount, 16) || !r.Fits(typeOffset, typeCount, 12) ||
        !r.Fits(slotOffset, slotRecords, 16))
        return done(false);
    for (uint32_t i = 0; i < instanceCount && r.ok(); ++i)
    {
        // Name, class type, a word the listing does not show, then where the instance's data lives.
        const size_t at = instanceOffset + size_t(i) * 16;
        out.classInstances.push_back({r.String(r.U32(at)), r.U16(at + 4), r.U16(at + 8), r.U16(at + 10),
                                      r.U16(at + 12), r.U16(at + 14)});
    }
    for (uint32_t i = 0; i < typeCount && r.ok(); ++i)
    {
        const size_t at = typeOffset + size_t(i) * 12;
        out.classTypes.push_back(
            {r.String(r.U32(at)), r.U16(at + 4), r.U16(at + 6), r.U16(at + 8), r.U16(at + 10)});
    }
    for (uint32_t i = 0; i < slotRecords && r.ok(); ++i)
    {
        const size_t at = slotOffset + size_t(i) * 16;
        ClassLinkage::Slot slot;
        slot.span = r.U32(at);
        const uint32_t count = r.U32(at + 4), types = r.U32(at + 8), tables = r.U32(at + 12);
        // The two lists run in parallel: entry k of the type ids, 2 bytes each, belongs to entry k
        // of the table ids, 4 bytes each. Both must fit before either is read.
        if (!r.Fits(types, count, 2) || !r.Fits(tables, count, 4))
            return done(false);
        for (uint32_t k = 0; k < count; ++k)
        {
            slot.typeIds.push_back(r.U16(types + size_t(k) * 2));
            slot.tableIds.push_back(r.U32(tables + size_t(k) * 4));
        }
        out.slots.push_back(std::move(slot));
    }
    return done(r.ok());
}

// The order of parts in the container decides, not the order of codes: the first part matching any
// code is returned. The pointer refers into the container, null when none matches.
const Part* FindAny(const Container& c, std::initializer_list<uint32_t> codes)
{
    for (const Part& p : c.parts)
        for (uint32_t code : codes)
            if (p.code == code)
                return &p;
    return nullptr;
}

// Values only the declarations hold: thread group, primitives, tessellator state. False when an
// instruction's length leaves the stream.
bool ScanDeclarations(Reflection& r)
{
    const auto& t = r.tokens;
    const size_t length = std::min<size_t>(t[1], t.size());
    for (size_t at = 2; at < length;)
    {
        const uint32_t token = t[at];
        const auto opcode = Opcode(token & 0x7FF);
        size_t size = (token >> 24) & 0x7F;
        // Custom data is too long for the 7-bit length field, so its length in words is held in
        // the next token. A block cut off before that token gets size 0 and is refused below.
        if (opcode == Opcode::Customdata)
            size = at + 1 < length ? t[at + 1] : 0;
        // A size of 0 would leave the position unchanged and loop forever. Sizes count the opcode
        // token itself, so 1 is the smallest valid one.
        if (size == 0 || size > length - at)
            return false;
        // Operand words by position after the opcode token; a word past the instruction's end
        // reads as 0 instead of taking the next instruction's.
        const auto arg = [&](size_t i) { return i < size ? t[at + i] : 0u; };
        switch (opcode)
        {
        case Opcode::DclThreadGroup:
            r.threadGroup[0] = arg(1), r.threadGroup[1] = arg(2), r.threadGroup[2] = arg(3);
            break;
        case Opcode::DclInputprimitive:
            // Unlike the thread group, this value is packed into the opcode token itself, from bit
            // 11 up.
            r.gsInputPrimitive = (token >> 11) & 0x3F;
            break;
        case Opcode::DclOutputtopology:
            r.gsOutputTopology = (token >> 11) & 0x7F;
            break;
        case Opcode::DclMaxout:
            r.gsMaxOutputVertices = arg(1);
            break;
        case Opcode::DclGsinstances:
            r.gsInstances = arg(1);
            break;
        case Opcode::DclInputControlPointCount:
            r.inputControlPoints = (token >> 11) & 0x3F;
            break;
        case Opcode::DclOutputControlPointCount:
            r.outputControlPoints = (token >> 11) & 0x3F;
            break;
        case Opcode::DclTessellatorDomain:
            r.tessDomain = (token >> 11) & 3;
            break;
        case Opcode::DclTessellatorPartitioning:
            r.tessPartitioning = (token >> 11) & 7;
            break;
        case Opcode::DclTessellatorOutputPrimitive:
            r.tessOutputPrimitive = (token >> 11) & 7;
            break;
        case Opcode::Customdata:
            // For custom data all bits above the opcode form the class, with no length among them,
            // so they are compared without a mask.
            if ((token >> 11) == 4)
                r.debugLayerOnly = true; // a shader message
            break;
        case Opcode::Abort:
            r.debugLayerOnly = true;
            break;
        case Opcode::DclInputPs:
        case Opcode::DclInputPsSgv:
        case Opcode::DclInputPsSiv:
            // An input interpolated per sample, or the sample index itself (the system value ends the
            // declaration), makes the shader run once per sample.
            if (((token >> 11) & 0xF) >= 6 ||
                (opcode != Opcode::DclInputPs && size >= 3 && arg(size - 1) == kSystemValueSampleIndex))
                r.sampleFrequency = true;
            break;
        default:
            break;
        }
        at += size;
    }
    return true;
}

} // namespace

// Yields either nothing or at least two tokens, with the recorded length equal to the vector's
// size. A bad length gives an empty result, which ReadReflection treats like a container without
// code.
std::vector<uint32_t> TokenStream(const Container& container)
{
    const Part* code = FindAny(container, {FourCC('S', 'H', 'E', 'X'), FourCC('S', 'H', 'D', 'R')});
    if (!code || code->data.size() < 8)
        return {};
    uint32_t length;
    std::memcpy(&length, code->data.data() + 4, 4);
    // Whole words only. A 40-byte part has 10: a recorded length of 8 returns 8 words and leaves
    // the rest out, while 12 returns nothing.
    const size_t available = code->data.size() / 4;
    if (length < 2 || length > available)
        return {};
    std::vector<uint32_t> tokens(length);
    std::memcpy(tokens.data(), code->data.data(), size_t(length) * 4);
    return tokens;
}

bool ReadReflection(const Container& container, Reflection& out, std::string* error)
{
    // Clears results of an earlier call, so absent parts leave their defaults and the vectors do
    // not accumulate.
    out = {};
    out.tokens = TokenStream(container);
    if (!out.tokens.empty())
    {
        if (!ScanDeclarations(out))
            return Fail(error, "instruction outside the token stream");
        // The version token holds the program type in its high half and the model in its low byte:
        // 0x00050050 is type 5, compute, at model 5.0.
        out.programType = out.tokens[0] >> 16;
        out.major = (out.tokens[0] >> 4) & 0xF;
        out.minor = out.tokens[0] & 0xF;
    }
    if (const Part* rdef = container.Find(kRdef))
    {
        out.hasResourceDefinitions = true;
        RdefReader reader(rdef->data, out);
        if (!reader.Read())
            return FailPart(error, "resource definitions", reader.Reason(), "outside their part");
        if (out.tokens.empty())
        {
            Reader r(rdef->data);
            const uint32_t version = r.U32(16);
            out.programType = (version >> 16) == 0xFFFF ? 0 : (version >> 16) == 0xFFFE ? 1 : 0;
            out.major = (version >> 4) & 0xF;
            out.minor = version & 0xF;
        }
    }
    const char* reason = nullptr;
    const auto signature = [&](std::initializer_list<uint32_t> codes, std::vector<SignatureElement>& into)
    {
        const Part* part = FindAny(container, codes);
        // A missing part counts as success and leaves the list empty. The calls below stop at the
        // first failure, so reason still belongs to the signature that failed.
        return !part || ReadSignature(*part, into, reason);
    };
    if (!signature({FourCC('I', 'S', 'G', 'N'), FourCC('I', 'S', 'G', '1')}, out.inputs) ||
        !signature({FourCC('O', 'S', 'G', 'N'), FourCC('O', 'S', 'G', '5'), FourCC('O', 'S', 'G', '1')},
                   out.outputs) ||
        !signature({FourCC('P', 'C', 'S', 'G'), FourCC('P', 'S', 'G', '1')}, out.patchConstants))
        return FailPart(error, "signature", reason, "outside its part");
    // A features part shorter than 8 bytes is passed over without an error, and the flags stay 0.
    if (const Part* features = container.Find(FourCC('S', 'F', 'I', '0'));
        features && features->data.size() >= 8)
        std::memcpy(&out.featureFlags, features->data.data(), 8);
    if (const Part* linkage = container.Find(FourCC('I', 'F', 'C', 'E'));
        linkage && !ReadClassLinkage(*linkage, out.linkage, reason))
        return FailPart(error, "class linkage", reason, "outside its part");
    if (const Part* stat = container.Find(FourCC('S', 'T', 'A', 'T')))
    {
        // Takes as many whole words as both sides have: a 100-byte part fills 25 of the 37 values
        // and the others stay 0, while a longer part is cut at 37.
        const size_t n = std::min<size_t>(stat->data.size() / 4, std::size(out.stats.values));
        std::memcpy(out.stats.values, stat->data.data(), n * 4);
        out.stats.present = true;
    }
    return true;
}

} // namespace vastel::dxbc
