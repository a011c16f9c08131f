// Qualified function names of log call sites and the registry that gives each function one token.
#include "runtime/log/Log.h"

#include <map>
#include <memory>
#include <mutex>

namespace Qor
{
namespace
{

bool StartsWith(std::string_view text, size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

// Past an operator's symbol: "operator()", "operator<<=", "operator new[]"; conversion operators end at
// their parameter list like any name.
size_t SkipOperatorSymbol(std::string_view text, size_t at)
{
    if (StartsWith(text, at, "()"))
        return at + 2;
    while (at < text.size() && std::string_view("<>=!+-*/%^&|~[],").find(text[at]) != std::string_view::npos)
        ++at;
    return at;
}

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string QualifiedFunctionName(std::string_view signature)
{
    // Template bindings follow the signature: "void f() [with T = int]".
    if (const size_t with = signature.find(" [with "); with != std::string_view::npos)
        signature = signature.substr(0, with);
    int depth = 0;
    size_t start = 0;
    for (size_t at = 0; at < signature.size();)
    {
        const char c = signature[at];
        if (StartsWith(signature, at, "(anonymous namespace)"))
        {
            at += std::string_view("(anonymous namespace)").size();
            continue;
        }
        if (StartsWith(signature, at, "operator") && (at == 0 || !IsNameCharacter(signature[at - 1])))
        {
            const size_t after = at + std::string_view("operator").size();
            if (after < signature.size() && !IsNameCharacter(signature[after]))
            {
                at = SkipOperatorSymbol(signature, after);
                continue;
            }
        }
        if (c == '<' || c == '[')
            ++depth;
        else if ((c == '>' || c == ']') && depth > 0)
            --depth;
        else if (c == '(' && depth == 0)
            return std::string(signature.substr(start, at - start));
        else if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            start = at + 1; // what came before was the return type or a specifier
        ++at;
    }
    return std::string(signature.substr(start));
}

LogFunction& RegisterLogFunction(const char* signature)
{
    // Never destroyed: call sites keep references, and logging from static destructors stays possible.
    static auto* const mutex = new std::mutex;
    static auto* const functions = new std::map<std::string, std::unique_ptr<LogFunction>, std::less<>>;
    std::string name = QualifiedFunctionName(signature ? signature : "");
    std::lock_guard lock(*mutex);
    auto found = functions->find(name);
    if (found == functions->end())
    {
        auto entry = std::make_unique<LogFunction>();
        entry->name = name;
        found = functions->emplace(std::move(name), std::move(entry)).first;
    }
    return *found->second;
}

} // namespace Qor
