// How this module finds the process-wide logger and sink list.
#pragma once

#include "vastel/LogInterface.h"

namespace Qor::LogSingletons
{

// The host executable's "StaticSingletonFactory", or null when it exports none.
StaticSingletonFactoryFn FindHostFactory();

// Forgets the resolved logger and sink list; the next GetInstance resolves them through factory (null: as
// without a host factory). For tests, which act as the host; not thread-safe against concurrent logging.
void ResolveWith(StaticSingletonFactoryFn factory);
// Back to the host executable's export.
void ResolveFromHost();

// Creator and deleter handed to the factory for the logger.
void* CreateLogger();
void DeleteLogger(void* logger);

} // namespace Qor::LogSingletons
