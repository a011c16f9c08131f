// Placeholder until the logger lands: log calls do nothing.
#include "runtime/log/Log.h"

namespace Qor
{
void WriteLog(const char*, const char*, const char*, const char*, int, const std::string&, int*) {}
} // namespace Qor
