// Indirect execution: the first command of an argument buffer decoded through its command signature.
#include <algorithm>
#include <cstring>

#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/IndirectCommand.h"

#include "d3d12/id3d12graphicscommandlist_args_manual.pb.h"

namespace vastel
{

namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;

namespace
{

// A read position over captured bytes. A read that reaches past the end takes what lies inside and reads
// the rest as zeros.
class CommandReader
{
public:
    // The start is taken unchecked: a position at or beyond the size is allowed and simply makes
    // later reads give zeros.
    CommandReader(const uint8_t* data, uint64_t size, uint64_t start)
        : m_data(data), m_size(size), m_position(start)
    {
    }

    // Fills at most N values, so a larger count cannot overrun the array. Elements beyond the
    // count are left as they were, which is why callers reset the target first. The position stays
    // put; the caller advances by the full count, even when fewer values were kept.
    template <size_t N> void Values(uint32_t (&values)[N], uint64_t count)
    {
        Read(values, 4 * std::min<uint64_t>(count, N));
    }
    // Reads eight bytes without moving on, so the caller must advance by 8 itself.
    uint64_t Address()
    {
        uint64_t value = 0;
        Read(&value, sizeof value);
        return value;
    }
    // Moves on; the position saturates, so that a hostile count cannot wrap it back into the data.
    void Advance(uint64_t bytes) { m_position = bytes > ~m_position ? ~uint64_t{0} : m_position + bytes; }
    bool Cut() const { return m_cut; }

private:
    // With 32 bytes of data and the position at 24, a 16-byte read copies 8 bytes, leaves 8 zeros
    // and sets the cut flag.
    void Read(void* out, uint64_t bytes)
    {
        std::memset(out, 0, bytes);
        // The position is compared with the size before subtracting; otherwise a position past the
        // end would wrap the unsigned difference into a huge count.
        const uint64_t available = m_data && m_position < m_size ? m_size - m_position : 0;
        const uint64_t fits = std::min(bytes, available);
        // Skipping an empty copy also keeps a null data pointer, or a position past the end, out
        // of the pointer arithmetic.
        if (fits)
            std::memcpy(out, m_data + m_position, fits);
        // Once set, the flag stays set for the reader's lifetime, so one query after the last read
        // covers the whole command.
        m_cut = m_cut || fits < bytes;
    }

    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position;
    bool m_cut = false;
};

// With resources starting at 0x1000 and 0x5000, address 0x1800 finds 0x5000 as the first start
// above it and steps back to 0x1000. Address 0x5000 itself matches the second resource, because
// upper_bound skips equal keys.
DXObjectID ResourceOfAddress(const std::map<uint64_t, uint64_t>& byAddress, uint64_t address)
{
    auto after = byAddress.upper_bound(address);
    // Nothing starts at or below the address, or the map is empty. Stepping back from begin()
    // would be undefined, so a default ID is returned.
    if (after == byAddress.begin())
        return DXObjectID{};
    return static_cast<DXObjectID>(std::prev(after)->second);
}

// The default stands for the unordered access view: the decoder calls this only from the case
// shared by the three view types.
uint32_t RootViewType(uint32_t type)
{
    switch (type)
    {
    case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW:
        return D3D12_ROOT_PARAMETER_TYPE_CBV;
    case D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW:
        return D3D12_ROOT_PARAMETER_TYPE_SRV;
    default:
        return D3D12_ROOT_PARAMETER_TYPE_UAV;
    }
}

} // namespace

// Arguments are packed in the order of the description, so each entry must move the reader by its
// full size even if its value is not kept; otherwise every later entry would be read from the
// wrong place.
IndirectCommand DecodeIndirectCommand(const D3D12_COMMAND_SIGNATURE_DESC& desc, const uint8_t* data,
                                      uint64_t size, uint64_t offset,
                                      const std::map<uint64_t, uint64_t>& byAddress)
{
    IndirectCommand command;
    CommandReader reader(data, size, offset);
    // Clears the whole argument before filling it, so a dispatch with three values leaves no
    // remnants of an earlier draw in the others.
    const auto work = [&](uint32_t type, uint64_t count)
    {
        command.argument = {};
        command.argument.ArgumentType = type;
        reader.Values(command.argument.Arguments, count);
    };
    // A null description array skips the loop and yields the default command.
    for (uint32_t i = 0; desc.pArgumentDescs && i < desc.NumArgumentDescs; ++i)
    {
        const D3D12_INDIRECT_ARGUMENT_DESC& entry = desc.pArgumentDescs[i];
        // Read as stored: a capture may hold a type the enumeration has no value for.
        uint32_t type = 0;
        static_assert(sizeof type == sizeof entry.Type);
        std::memcpy(&type, &entry.Type, sizeof type);
        switch (type)
        {
        // A draw or dispatch ends the command, so the position does not move on.
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW:
            work(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW, 4);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED:
            work(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED, 5);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH:
            work(D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH, 3);
            command.compute = true;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW:
            // An out-of-range slot is dropped, but its 16 bytes are still skipped to keep the
            // following entries aligned.
            if (entry.VertexBuffer.Slot < D3D12GraphicsCommandList::kMaxVertexBufferSlots)
                command.vertexBufferSlots.push_back(entry.VertexBuffer.Slot);
            reader.Advance(16);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW:
            command.setsIndexBuffer = true;
            reader.Advance(16);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT:
        {
            // If two entries name the same root parameter, the later one replaces the earlier
            // completely, because the entry is reset before it is filled.
            auto& parameter = command.overrides[entry.Constant.RootParameterIndex];
            parameter = {};
            parameter.Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
            reader.Values(parameter.Constants, entry.Constant.Num32BitValuesToSet);
            // Widened before multiplying: a count of 0x40000000 times 4 would be 0 in 32 bits, and
            // the reader would not move.
            reader.Advance(4 * uint64_t{entry.Constant.Num32BitValuesToSet});
            break;
        }
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW:
        case D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW:
        case D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW:
        {
            // The three view variants of the description's union each hold just a root-parameter
            // index, so reading it through the constant-buffer variant serves them all.
            auto& parameter = command.overrides[entry.ConstantBufferView.RootParameterIndex];
            parameter = {};
            parameter.Type = RootViewType(type);
            parameter.BoundView.Resource = ResourceOfAddress(byAddress, reader.Address());
            reader.Advance(8);
            break;
        }
        // An unknown type has no known size, so the reader stays where it is and the next entry is
        // read from the same position.
        default:
            break;
        }
    }
    command.cut = reader.Cut();
    return command;
}

// Works on the list's state as of this call, applies the decoded command to it and stores the
// result as a new version. Each return path ends in the snapshot, including those that decode
// nothing.
void Handlers::ExecuteIndirect(Builder& builder, const Record& record, uint64_t listOverride)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto& message = Message<cl::ExecuteIndirect>(record);
    // A nonzero override replaces the list named in the message, for both the state that is
    // changed and the version that is stored.
    const uint64_t id = listOverride ? listOverride : message._self();
    const int64_t index = Index(record);
    auto list = CurrentList(builder, index, id);
    // Stored one index past the call, so a lookup at the call's own index still finds the state
    // before it.
    const auto snapshot = [&]
    { builder.StoreObject(id, index + 1, builder.MakeVersion<D3D12GraphicsCommandList>(*list)); };
    // In a bundle the command is only recorded; its arguments are not decoded here.
    if (list->IsBundle())
    {
        RecordBundleCommand(builder, *list, record, listOverride);
        return snapshot();
    }
    // Without captured argument bytes there is nothing to decode, so the list keeps its bindings
    // unchanged.
    const D3DResource* arguments = ResourceAt(builder, index, message._pargumentbuffer());
    if (!arguments || arguments->DataSize() == 0)
        return snapshot();
    const auto signature =
        builder.FindObject(index, message._pcommandsignature()).Get<std::shared_ptr<D3D12CommandSignature>>();
    std::shared_ptr<D3D12RootSignature> signatureRoot;
    if (signature->GetRootSignature() != DXObjectID{})
        signatureRoot = builder.FindObject(index, static_cast<uint64_t>(signature->GetRootSignature()))
                            .Get<std::shared_ptr<D3D12RootSignature>>();

    const D3D12_COMMAND_SIGNATURE_DESC& desc = signature->GetDesc();
    // The view keeps the contents alive while the command is read.
    const Qor::ByteView data = arguments->Data();
    // The smaller of the two sizes bounds the reader, so it cannot run beyond the view even if the
    // resource reports more bytes.
    const IndirectCommand command =
        DecodeIndirectCommand(desc, data.Begin(), std::min<uint64_t>(data.Size(), arguments->DataSize()),
                              message._argumentbufferoffset(), builder.m_resourceByAddress);
    if (command.cut)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "indirect command of call " + std::to_string(record.index) + " at offset " +
                               std::to_string(message._argumentbufferoffset()) + " reaches past the " +
                               std::to_string(arguments->DataSize()) +
                               " captured bytes of its argument buffer; zeros read there");
    // The command sets these views from the GPU; what they hold is not known here.
    for (uint32_t slot : command.vertexBufferSlots)
        list->SetVertexBufferBySlot(slot, D3D12VertexBufferView{});
    if (command.setsIndexBuffer)
        list->SetIndexBuffer(D3D12IndexBufferView{});
    const bool compute = command.compute;
    // The command signature's own root signature takes precedence. Without one, the list's compute
    // or graphics root signature is used, depending on whether the command holds a dispatch.
    const D3D12RootSignature* root = signatureRoot ? signatureRoot.get()
                                     : compute     ? list->ComputeRootSignature()
                                                   : list->GraphicsRootSignature();
    list->SetIndirectArgument(command.argument);
    // The command's root arguments are handed over beside the list's bindings rather than written
    // into them first.
    list->ParseDescriptors(compute, root, &command.overrides, builder.m_parseSharing);

    // The executing list's usage state: a bundle's command reports where the bundle runs, as its draws do.
    if (ListUsageState* usage = UsageOf(builder, id))
    {
        // Usage left from an earlier command is dropped before this call's buffers are added.
        usage->commands->Clear();
        // The range covers every command the call may run, not just the decoded one: at most 3
        // commands with a stride of 20 give 60 bytes from the offset. The count is widened first
        // so the product does not wrap at 32 bits.
        usage->commands->AddBufferUsage(
            0, builder.m_kindArgs, 0, ObjectKey{builder.m_classResource, message._pargumentbuffer()},
            BufferUsageRange{0, message._argumentbufferoffset(),
                             uint64_t{message._maxcommandcount()} * desc.ByteStride, 0, 0});
        // The count buffer is optional; when present, a single 4-byte value is read from it.
        if (message._pcountbuffer() != 0)
            usage->commands->AddBufferUsage(1, builder.m_kindCount, 0,
                                            ObjectKey{builder.m_classResource, message._pcountbuffer()},
                                            BufferUsageRange{0, message._countbufferoffset(), 4, 0, 0});
        const std::string layout = CommandSignatureLayoutText(desc);
        if (compute)
            ReportComputeBindings(builder, *list);
        else
            ReportGraphicsBindings(builder, *list);
        // Member 0 receives the argument layout and member 1 that of the count; either may be
        // null.
        UsageMember* const* members = compute ? usage->computeCommandMembers : usage->graphicsCommandMembers;
        if (members[0])
            members[0]->SetLayout(layout.c_str());
        if (members[1])
            members[1]->SetLayout("uint;");
        builder.m_currentCallRecord = compute ? usage->computeRecord : usage->graphicsRecord;
        if (!compute)
        {
            const IndirectArgument& argument = command.argument;
            InputLayoutHolder* holder = usage->graphicsRecord->GetInputLayoutHolder();
            // Value 2 is the start index or start vertex. The base vertex is signed, so stored
            // bits 0xFFFFFFFF become -1. A command without any draw also takes the second branch,
            // with zeros.
            if (argument.ArgumentType == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED)
                holder->SetIndexedDraw(argument.Arguments[0], argument.Arguments[2],
                                       static_cast<int32_t>(argument.Arguments[3]));
            else
                holder->SetDraw(argument.Arguments[0], argument.Arguments[2]);
        }
    }
    snapshot();
}

} // namespace vastel
