// Log call sites: every function that logs owns one suppression token shared by its calls.
#pragma once

#include <string>

namespace Qor
{

// Hands the message to the host's sinks, then to the process-wide logger (see CLogInterface).
void WriteLog(const char* component, const char* kind, const char* function, const char* location, int line,
              const std::string& message, int* token);

// False when a call would do nothing (its function is suppressed and the host registered no sinks), so that
// a call site need not even build its message.
bool LogCallNeeded(int* token);

// Prefix of the alert form, used where a case is unsupported.
inline constexpr const char* kUnconditionalAlert = "::internal::unconditional_alert(): ";

} // namespace Qor

// One static token per enclosing function: QOR_LOG_FUNCTION_TOKEN declares it once, and every
// QOR_LOG_WITH_TOKEN of the function passes it. QOR_LOG gives each call site a token of its own.
#define QOR_LOG_FUNCTION_TOKEN() static int qor_log_token_ = 0

#define QOR_LOG_WITH_TOKEN(token, kind, message)                                                               \
    do                                                                                                         \
    {                                                                                                          \
        if (::Qor::LogCallNeeded(&(token)))                                                                    \
            ::Qor::WriteLog("Qor", (kind), __PRETTY_FUNCTION__, __FILE__, __LINE__, (message), &(token));      \
    } while (0)

// Convenience form for functions with a single log site.
#define QOR_LOG(kind, message)                                                                                 \
    do                                                                                                         \
    {                                                                                                          \
        static int qor_log_site_token_ = 0;                                                                    \
        QOR_LOG_WITH_TOKEN(qor_log_site_token_, (kind), (message));                                            \
    } while (0)

#define QOR_LOG_ERROR(message) QOR_LOG("ERROR", (message))
