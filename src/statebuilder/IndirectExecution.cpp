// Indirect execution: the first command of an argument buffer decoded through its command signature.
#include <algorithm>
#include <cstring>

#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12graphicscommandlist_args_manual.pb.h"

namespace vastel
{

namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;

namespace
{

// Reads a command's bytes from the captured contents of its argument buffer. A read that reaches past the
// end takes what lies inside and reads the rest as zeros; the first such read is logged.
class CommandReader
{
public:
    CommandReader(const uint8_t* data, uint64_t size, uint64_t start, uint64_t call)
        : m_data(data), m_size(size), m_position(start), m_call(call)
    {
    }

    template <size_t N> void Values(uint32_t (&values)[N], size_t count)
    {
        Read(values, 4 * std::min(count, N));
    }
    uint64_t Address()
    {
        uint64_t value = 0;
        Read(&value, sizeof value);
        return value;
    }
    void Read(void* out, uint64_t bytes)
    {
        std::memset(out, 0, bytes);
        const uint64_t available = m_position < m_size ? m_size - m_position : 0;
        const uint64_t fits = std::min(bytes, available);
        if (fits)
            std::memcpy(out, m_data + m_position, fits);
        if (fits < bytes)
            Short();
    }
    // Moves on; the position saturates, so that a hostile count cannot wrap it back into the data.
    void Advance(uint64_t bytes) { m_position = bytes > ~m_position ? ~uint64_t{0} : m_position + bytes; }

private:
    void Short()
    {
        QOR_LOG_FUNCTION_TOKEN();
        if (m_logged)
            return;
        m_logged = true;
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "indirect command of call " + std::to_string(m_call) + " reaches past the " +
                               std::to_string(m_size) + " captured bytes of its argument buffer; zeros read");
    }

    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position;
    uint64_t m_call;
    bool m_logged = false;
};

// The resource a captured GPU address falls in: the greatest start not above it, 0 when there is none.
DXObjectID ResourceOfAddress(const std::map<uint64_t, uint64_t>& byAddress, uint64_t address)
{
    auto after = byAddress.upper_bound(address);
    if (after == byAddress.begin())
        return DXObjectID{};
    return static_cast<DXObjectID>(std::prev(after)->second);
}

} // namespace

void Handlers::ExecuteIndirect(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<cl::ExecuteIndirect>(record);
    const uint64_t id = listOverride ? listOverride : message._self();
    const int64_t index = Index(record);
    auto list = CurrentList(builder, index, id);
    const auto snapshot = [&]
    { builder.StoreObject(id, index + 1, std::make_shared<D3D12GraphicsCommandList>(*list)); };
    if (list->IsBundle())
    {
        RecordBundleCommand(builder, *list, record, listOverride);
        return snapshot();
    }
    const D3DResource* arguments = ResourceAt(builder, index, message._pargumentbuffer());
    if (!arguments || arguments->DataSize() == 0)
        return snapshot();
    const auto signature =
        builder.FindObject(index, message._pcommandsignature()).Get<std::shared_ptr<D3D12CommandSignature>>();
    std::shared_ptr<D3D12RootSignature> signatureRoot;
    if (signature->GetRootSignature() != DXObjectID{})
        signatureRoot = builder.FindObject(index, static_cast<uint64_t>(signature->GetRootSignature()))
                            .Get<std::shared_ptr<D3D12RootSignature>>();

    // The view keeps the contents alive while the command is read.
    const Qor::ByteView data = arguments->Data();
    CommandReader reader(data.Begin(), std::min<uint64_t>(data.Size(), arguments->DataSize()),
                         message._argumentbufferoffset(), record.index);
    const D3D12_COMMAND_SIGNATURE_DESC& desc = signature->GetDesc();
    IndirectArgument argument;
    RootBindings overrides;
    bool compute = false;
    for (uint32_t i = 0; i < desc.NumArgumentDescs && desc.pArgumentDescs; ++i)
    {
        const D3D12_INDIRECT_ARGUMENT_DESC& entry = desc.pArgumentDescs[i];
        switch (entry.Type)
        {
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW:
            argument = {};
            argument.ArgumentType = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
            reader.Values(argument.Arguments, 4);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED:
            argument = {};
            argument.ArgumentType = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED;
            reader.Values(argument.Arguments, 5);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH:
            argument = {};
            argument.ArgumentType = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
            reader.Values(argument.Arguments, 3);
            compute = true;
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW:
            // The command sets the slot's view from the GPU; what it holds is not known here.
            if (entry.VertexBuffer.Slot < D3D12GraphicsCommandList::kMaxVertexBufferSlots)
                list->SetVertexBufferBySlot(entry.VertexBuffer.Slot, D3D12VertexBufferView{});
            reader.Advance(16);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW:
            list->SetIndexBuffer(D3D12IndexBufferView{});
            reader.Advance(16);
            break;
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT:
        {
            auto& parameter = overrides[entry.Constant.RootParameterIndex];
            parameter = {};
            parameter.Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
            reader.Values(parameter.Constants, entry.Constant.Num32BitValuesToSet);
            reader.Advance(4 * uint64_t{entry.Constant.Num32BitValuesToSet});
            break;
        }
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW:
        case D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW:
        case D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW:
        {
            auto& parameter = overrides[entry.ConstantBufferView.RootParameterIndex];
            parameter = {};
            parameter.Type = entry.Type == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW
                                 ? D3D12_ROOT_PARAMETER_TYPE_CBV
                             : entry.Type == D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW
                                 ? D3D12_ROOT_PARAMETER_TYPE_SRV
                                 : D3D12_ROOT_PARAMETER_TYPE_UAV;
            parameter.BoundView.Resource = ResourceOfAddress(builder.m_resourceByAddress, reader.Address());
            reader.Advance(8);
            break;
        }
        default:
            break;
        }
    }

    const D3D12RootSignature* root = signatureRoot ? signatureRoot.get()
                                     : compute     ? list->ComputeRootSignature()
                                                   : list->GraphicsRootSignature();
    list->SetIndirectArgument(argument);
    list->ParseDescriptors(compute, root, &overrides);

    // The executing list's usage state: a bundle's command reports where the bundle runs, as its draws do.
    if (ListUsageState* usage = UsageOf(builder, id))
    {
        usage->commands->Clear();
        const uint64_t commandsSize = uint64_t{message._maxcommandcount()} * desc.ByteStride;
        usage->commands->AddBufferUsage(
            0, builder.m_kindArgs, 0, ObjectKey{builder.m_classResource, message._pargumentbuffer()},
            BufferUsageRange{0, message._argumentbufferoffset(), commandsSize, 0, 0});
        if (message._pcountbuffer() != 0)
            usage->commands->AddBufferUsage(1, builder.m_kindCount, 0,
                                            ObjectKey{builder.m_classResource, message._pcountbuffer()},
                                            BufferUsageRange{0, message._countbufferoffset(), 4, 0, 0});
        const std::string layout = CommandSignatureLayoutText(desc);
        UsageMember* const* members = compute ? usage->computeCommandMembers : usage->graphicsCommandMembers;
        if (compute)
            ReportComputeBindings(builder, *list);
        else
            ReportGraphicsBindings(builder, *list);
        if (members[0])
            members[0]->SetLayout(layout.c_str());
        if (members[1])
            members[1]->SetLayout("uint;");
        builder.m_currentCallRecord = compute ? usage->computeRecord : usage->graphicsRecord;
        if (!compute)
        {
            InputLayoutHolder* holder = usage->graphicsRecord->GetInputLayoutHolder();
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
