// The value-text rule of the describers: the rule over a name table (reflection/names/NameText.h) and the
// value of an enumeration wrapper message.
#pragma once

#include "reflection/names/NameText.h"

#include <cstdint>

namespace vastel::text
{

using Qor::Names::BoundedText;
using Qor::Names::FormatByTable;
using Qor::Names::FormatExactOrHex;
using Qor::Names::FormatHex;

// The value of an enumeration wrapper message: `safe` or `cast` when set, else 0.
template <class Wrapper> int32_t WrapperValue(const Wrapper& wrapper)
{
    if (wrapper.has_safe())
        return static_cast<int32_t>(wrapper.safe());
    if (wrapper.has_cast())
        return wrapper.cast();
    return 0;
}

} // namespace vastel::text
