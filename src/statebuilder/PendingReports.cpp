// Handlers and reports still to be written: usage reports, resource contents and written contents.
#include "statebuilder/Handlers.h"

namespace vastel
{

// The functions here neither read their arguments nor change the builder, so a call to one adds
// nothing to a usage list. ViewMipCount answers one level for every view, whatever level count or
// size it is given.
uint32_t Handlers::ViewMipCount(uint32_t, uint32_t, uint32_t, uint64_t, uint32_t) { return 1; }
void Handlers::ReportWholeResourceUsage(Builder&, int64_t, UsageList*, uint64_t, UsageKind*, uint64_t, uint64_t, uint32_t) {}
void Handlers::ReportDepthStencilViewUsage(Builder&, int64_t, UsageList*, uint64_t, const D3DDescriptorDSV&) {}
void Handlers::ReportRenderTargetViewUsage(Builder&, int64_t, UsageList*, uint64_t, const D3DDescriptorRTV&) {}
void Handlers::ReportShaderResourceViewUsage(Builder&, int64_t, UsageList*, uint64_t, const D3D12DescriptorSRV&) {}
void Handlers::ReportUnorderedAccessViewUsage(Builder&, int64_t, UsageList*, uint64_t, const D3D12DescriptorUAV&, UsageKind*) {}
// The bytes behind the view are not kept, so they need not outlive the call.
void Handlers::ReportDataBlock(Builder&, UsageList*, UsageKind*, uint64_t, const Qor::ByteView&) {}
void Handlers::ReportResourceContents(Builder&, const D3DResource&, bool) {}
// From here down, a copy, write or resolve record is accepted and dropped, with no error raised.
void Handlers::AtomicCopyBufferUINT64(Builder&, const Record&, uint64_t) {}
void Handlers::AtomicCopyBufferUINT(Builder&, const Record&, uint64_t) {}
void Handlers::WriteToSubresource(Builder&, const Record&, uint64_t) {}
void Handlers::WriteBufferImmediate(Builder&, const Record&, uint64_t) {}
void Handlers::ResolveSubresource(Builder&, const Record&, uint64_t) {}
void Handlers::ResolveSubresourceRegion(Builder&, const Record&, uint64_t) {}
void Handlers::ResolveQueryData(Builder&, const Record&, uint64_t) {}

} // namespace vastel
