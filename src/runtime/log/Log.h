// Log call sites: every call names its function by the qualified name, and a function's calls share one
// token.
#pragma once

#include <string>
#include <string_view>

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

// The qualified name of a function ("vastel::FrameDataLoader::Load") from the compiler's full signature
// ("int vastel::FrameDataLoader::Load(const std::string&, bool)"): no return type, parameters, qualifiers or
// template bindings. A lambda counts as the function it is written in.
std::string QualifiedFunctionName(std::string_view signature);

// One entry per function that logs: its qualified name (the text of the log's function column and of the
// filter file) and its suppression token, shared by every call site of that name.
struct LogFunction
{
    std::string name;
    int token = 0;
};

// The entry for the function with that full signature; created at the first call, never freed.
LogFunction& RegisterLogFunction(const char* signature);

} // namespace Qor

// Each call site finds its function's entry once (a function-local static); QOR_LOG_FUNCTION_TOKEN and
// QOR_LOG_WITH_TOKEN remain for call sites that name the token themselves.
#define QOR_LOG_FUNCTION_TOKEN()                                                                             \
    static int& qor_log_token_ = ::Qor::RegisterLogFunction(__PRETTY_FUNCTION__).token

#define QOR_LOG_WITH_TOKEN(token, kind, message)                                                             \
    do                                                                                                       \
    {                                                                                                        \
        static const ::Qor::LogFunction& qor_log_function_ =                                                 \
            ::Qor::RegisterLogFunction(__PRETTY_FUNCTION__);                                                 \
        if (::Qor::LogCallNeeded(&(token)))                                                                  \
            ::Qor::WriteLog("Qor", (kind), qor_log_function_.name.c_str(), __FILE__, __LINE__, (message),    \
                            &(token));                                                                       \
    } while (0)

#define QOR_LOG(kind, message)                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        static ::Qor::LogFunction& qor_log_function_ = ::Qor::RegisterLogFunction(__PRETTY_FUNCTION__);      \
        if (::Qor::LogCallNeeded(&qor_log_function_.token))                                                  \
            ::Qor::WriteLog("Qor", (kind), qor_log_function_.name.c_str(), __FILE__, __LINE__, (message),    \
                            &qor_log_function_.token);                                                       \
    } while (0)

#define QOR_LOG_ERROR(message) QOR_LOG("ERROR", (message))
