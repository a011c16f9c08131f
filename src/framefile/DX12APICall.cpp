// Call objects: name and category from the tables, the argument tree from the describe dispatcher.
#include "framefile/DX12APICall.h"

#include <algorithm>
#include <cstdio>

#include "capture/CallInfo.h"
#include "describe/Describe.h"
#include "describe/DescribeContext.h"
#include "framefile/CallCategories.h"
#include "runtime/tracing/Tracing.h"
#include "statebuilder/MetaCommandTable.h"

#include "d3d12/id3d12graphicscommandlist4_args.pb.h"

namespace vastel
{

// Looks up the catalogue entry by token and delegates; a caller that already has the entry can use
// the other constructor and save the search.
DX12APICall::DX12APICall(const CaptureCallRecord& record, uint64_t index, const IAPIRegion* region,
                         const MetaCommandTable* metaCommands)
    : DX12APICall(record, index, region, metaCommands, FindCallInfo(record.token))
{
}

DX12APICall::DX12APICall(const CaptureCallRecord& record, uint64_t index, const IAPIRegion* region,
                         const MetaCommandTable* metaCommands, const CallInfo& info)
{
    static Qor::Qtr::TaskSite site{"qor.internal.low-level", "vastel::DX12APICall::DX12APICall"};
    Qor::Qtr::ScopedTask task(site);

    if (info.method)
        m_catalogueName = info.method;
    m_interfaceIndex = static_cast<int32_t>(vastel::InterfaceIndex(record.token));
    const CallCategory category = CategoryOf(record.token);
    m_category = category.category;
    m_primary = category.primary;
    // The region's kind settles whether an indirect call drew or dispatched, so the region must
    // have been decoded after the replay. Without a region the call keeps the indirect category
    // and its catalogue name.
    if (region && m_category == kCategoryIndirect)
    {
        m_category = region->Kind();
        m_name = std::string(m_catalogueName) + (m_category == 2 ? " (Dispatch)" : " (Draw)");
        m_ownName = true;
    }
    else if (metaCommands && m_category == kCategoryMetaCommand)
    {
        namespace list4 = serializer::proto::D3D12::ID3D12GraphicsCommandList4;
        // The class is checked before the cast, since a token alone does not prove what the
        // message holds. An empty name from the table leaves the catalogue name in place.
        if (record.message->GetDescriptor() == list4::ExecuteMetaCommand::descriptor())
        {
            const auto& message = static_cast<const list4::ExecuteMetaCommand&>(*record.message);
            std::string name = metaCommands->FindName(message._pmetacommand());
            if (!name.empty())
            {
                m_name = std::move(name);
                m_ownName = true;
            }
        }
    }
    m_objectHandle = info.self_of ? info.self_of(*record.message) : 0;

    // One writer per thread serves every call object: its parent stack keeps its storage from call to call.
    static thread_local CallParam unused;
    // The writer needs a target when it is constructed, hence `unused`. Each call must Restart it
    // on its own root first, because the previous root was a local that no longer exists.
    static thread_local CallParamWriter writer(unused);
    CallParam root;
    writer.Restart(root);
    DescribeContext& context = TheDescribeContext();
    // The context is shared between calls, so the index must be set before the describers run, or
    // they would see that of an earlier call.
    context.CurrentCallIndex = index;
    DescribeCallByToken(record.token, *record.message, writer, context);
    m_arguments = std::move(root.children);
}

std::shared_ptr<DX12APICall> DX12APICall::Unknown(uint64_t token)
{
    std::shared_ptr<DX12APICall> call(new DX12APICall());
    // The longest text is 15 characters, 16 hex digits and the terminator, 32 in all, so it fits.
    char name[40];
    std::snprintf(name, sizeof(name), "unknown call 0x%llX", static_cast<unsigned long long>(token));
    call->m_name = name;
    call->m_ownName = true;
    call->m_interfaceIndex = static_cast<int32_t>(vastel::InterfaceIndex(token));
    call->m_category = kCategoryOther;
    return call;
}

int DX12APICall::Status() const
{
    const auto it = std::find_if(m_arguments.begin(), m_arguments.end(),
                                 [](const CallParam& p) { return p.name == "return_value"; });
    // A failed HRESULT has bit 31 set and is negative as a signed 32-bit number: 0x80070057 gives
    // 2, while S_OK and S_FALSE give 0. The mask drops the upper half of the stored value. A call
    // without a return value, or with another return type, gives 0.
    if (it != m_arguments.end() && it->type == "HRESULT" &&
        static_cast<int32_t>(it->value.u & 0xFFFFFFFF) < 0)
        return 2;
    return 0;
}

} // namespace vastel
