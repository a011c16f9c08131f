// Group registrations of the block-compressed formats, called once each by the registry fill.
#pragma once

namespace Qor
{

// Each constructs its formats as function-local statics; every format joins the registry when its
// key is still absent. Called in this order, before the uncompressed formats.
void DoAstcFormats();
void RegisterR1Format();
void DoBptcFormats();
void DoS3tcFormats();
void DoEtcFormats();

} // namespace Qor
