// The meta-command table, built once from the first pre-frame list.
#include "statebuilder/MetaCommandTable.h"

#include <algorithm>

#include "capture/calls/CallTokens.h"
#include "capture/convert/Converters.h"
#include "runtime/platform/Utf.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;

namespace
{

// The record's message as the type its token names, or null when the message is of another type.
template <typename T> const T* MessageOf(const CaptureCallRecord& record)
{
    // Generated protobuf messages of one type share a single descriptor object, so comparing the
    // two addresses is enough to prove the static_cast below. The null test has to come first
    // because the descriptor is asked of the message itself.
    if (!record.message || record.message->GetDescriptor() != T::descriptor())
        return nullptr;
    return static_cast<const T*>(record.message);
}

} // namespace

// Walks the records in list order, so a later record replaces what an earlier one stored under the
// same key. Names and parameters are filed under the command's GUID, created objects under their
// id, and the two are joined only at lookup. An object created before its command was enumerated
// therefore still finds its name.
MetaCommandTable::MetaCommandTable(const std::vector<CaptureCallRecord>& records)
{
    ObjectMap context;
    for (const CaptureCallRecord& record : records)
    {
        switch (record.token)
        {
        case tokens::D3D12_ID3D12Device5_EnumerateMetaCommands:
            if (const auto* message = MessageOf<pd::ID3D12Device5::EnumerateMetaCommands>(record))
            {
                serializer::D3D12::ID3D12Device5::EnumerateMetaCommandsArgs args;
                serializer::ConvertEnumerateMetaCommandsArgs(context, m_texts, *message, args);
                // An application may call this with no description array just to learn the count.
                // Such a record holds nothing to store; the break leaves the switch and the walk
                // goes on.
                if (!args.pNumMetaCommands || !args.pDescs)
                    break;
                // The smaller of the returned count and the recorded descriptions bounds the loop:
                // a count of 5 with 3 recorded reads 3.
                const uint64_t count = std::min<uint64_t>(*args.pNumMetaCommands, message->_pdescs_size());
                for (uint64_t i = 0; i < count; ++i)
                {
                    const auto& desc = message->_pdescs(static_cast<int>(i));
                    m_names[args.pDescs[i].Id] =
                        desc.has__name() ? Qor::Platform::Utf16LeBytesToUtf8(desc._name()) : std::string();
                }
            }
            break;
        case tokens::D3D12_ID3D12Device5_EnumerateMetaCommandParameters:
            if (const auto* message = MessageOf<pd::ID3D12Device5::EnumerateMetaCommandParameters>(record))
            {
                serializer::D3D12::ID3D12Device5::EnumerateMetaCommandParametersArgs args;
                serializer::ConvertEnumerateMetaCommandParametersArgs(context, m_texts, *message, args);
                if (!args.pParameterCount || !args.pParameterDescs || message->_pparameterdescs_size() == 0)
                    break;
                // As an unsigned number a negative stage becomes huge, -1 turning into 4294967295,
                // so the one comparison below rejects both ends.
                const uint32_t stage = static_cast<uint32_t>(args.Stage);
                const uint64_t count =
                    std::min<uint64_t>(*args.pParameterCount, message->_pparameterdescs_size());
                // This creates three empty lists for a new command, so a stage that was not
                // enumerated later gives an empty list, not null. The assign copies the
                // descriptions but not their texts: the Name pointers still lead into m_texts.
                auto& stages = m_parameters[args.CommandId];
                // A stage outside the three is not a place to store anything.
                if (stage < kStageCount)
                    stages[stage].assign(args.pParameterDescs, args.pParameterDescs + count);
            }
            break;
        case tokens::D3D12_ID3D12Device5_CreateMetaCommand:
            if (const auto* message = MessageOf<pd::ID3D12Device5::CreateMetaCommand>(record))
            {
                serializer::D3D12::ID3D12Device5::CreateMetaCommandArgs args;
                serializer::ConvertCreateMetaCommandArgs(context, m_texts, *message, args);
                m_commands[message->_ppmetacommand()] = args.CommandId;
            }
            break;
        case tokens::D3D12_ID3D12Device_CreateDescriptorHeap:
            // The map keeps one heap for each start, the one recorded last.
            if (const auto* message = MessageOf<pd::ID3D12Device::CreateDescriptorHeap>(record))
                m_heaps[message->_gpu_descriptor_handle_for_heap_start_ptr()] = message->_ppvheap();
            break;
        default:
            break;
        }
    }
}

std::string MetaCommandTable::FindName(uint64_t metaCommand) const
{
    const auto command = m_commands.find(metaCommand);
    if (command == m_commands.end())
        return {};
    const auto name = m_names.find(command->second);
    return name == m_names.end() ? std::string() : name->second;
}

const MetaCommandTable::ParameterList* MetaCommandTable::ParameterDescs(uint64_t metaCommand,
                                                                        int32_t stage) const
{
    // The signed stage indexes a three-element array further down, so both ends are checked here.
    if (stage < 0 || stage >= kStageCount)
        return nullptr;
    const auto command = m_commands.find(metaCommand);
    if (command == m_commands.end())
        return nullptr;
    const auto parameters = m_parameters.find(command->second);
    // The pointer leads into m_parameters, which only the constructor fills, so it holds as long
    // as the table does.
    return parameters == m_parameters.end() ? nullptr : &parameters->second[stage];
}

} // namespace vastel
