// The parameter tree of one described call (CallParam) and the writer that builds it; read by the host.
#pragma once

#include "vastel/Export.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Which of CallParam::text and CallParam::value carries a node's value. 32 bits, host contract.
enum class CallParamKind : int32_t
{
    None = 0,
    Signed = 1,
    Unsigned = 2,
    Float = 3,
    Text = 4,
};

// One node: a parameter, member, array element or chosen union member. Member order and types are read
// by the host directly and never change.
struct CallParam
{
    union Value
    {
        int64_t s;
        uint64_t u;
        double f;
    };

    std::string type;
    std::string name;
    std::string text;
    CallParamKind kind = CallParamKind::None;
    Value value = {0};
    std::vector<CallParam> children;
};

static_assert(sizeof(CallParam::Value) == 8);

// Writes a tree below a root its creator owns. Only the current node's children grow, so the ancestors on
// the parent stack never move while a descendant is written.
struct VASTEL_API CallParamWriter
{
    CallParam* current = nullptr;
    std::deque<CallParam*> parents;

    explicit CallParamWriter(CallParam& root) : current(&root) {}

    // Starts over on another root, keeping the stack's storage: one writer can serve a whole frame.
    CallParamWriter& Restart(CallParam& root);

    CallParamWriter& PushChild();
    // Precondition: a non-empty stack; an unbalanced pop leaves the writer where it is.
    CallParamWriter& Pop();
    CallParamWriter& SetName(std::string name);
    CallParamWriter& SetType(std::string type);
    CallParamWriter& SetText(std::string text);
    // UTF-16 units up to the first zero unit or the end of the view, whichever comes first, in skip mode.
    CallParamWriter& SetWideText(std::u16string_view units);
    // A NUL-terminated UTF-16 string.
    CallParamWriter& SetWideText(const char16_t* units);
    // A captured string field holding UTF-16LE units: never read past its bytes.
    CallParamWriter& SetWideTextBytes(std::string_view bytes);
    CallParamWriter& SetUnsigned(uint64_t value);
    CallParamWriter& SetUnsigned(uint32_t value) { return SetUnsigned(static_cast<uint64_t>(value)); }
    CallParamWriter& SetSigned(int64_t value);
    CallParamWriter& SetSigned(int32_t value) { return SetSigned(static_cast<int64_t>(value)); }
    CallParamWriter& SetFloat(float value);

    bool AtRoot() const { return parents.empty(); }
};
