// Handlers still to be written: clears, texture copies, indirect execution, render passes, meta commands.
#include "statebuilder/Handlers.h"

namespace vastel
{

void Handlers::ClearDepthStencilView(Builder&, const Record&, uint64_t) {}
void Handlers::ClearRenderTargetView(Builder&, const Record&, uint64_t) {}
void Handlers::ClearUnorderedAccessView(Builder&, const Record&, uint64_t) {}
void Handlers::CopyTextureRegion(Builder&, const Record&, uint64_t) {}
void Handlers::ExecuteIndirect(Builder&, const Record&, uint64_t) {}
void Handlers::BeginRenderPass(Builder&, const Record&, uint64_t) {}
void Handlers::EndRenderPass(Builder&, const Record&, uint64_t) {}
void Handlers::ExecuteMetaCommand(Builder&, const Record&, uint64_t) {}
void Handlers::DispatchRays(Builder&, const Record&, uint64_t) {}

} // namespace vastel
