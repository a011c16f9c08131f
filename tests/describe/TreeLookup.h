// Finding a node of a described call's tree by name, for the describe tests.
#pragma once

#include "vastel/CallParam.h"

#include <gtest/gtest.h>

#include <string>

namespace describe_test
{

// The first child of `p` named `name`; a failure and an empty node when there is none.
inline const CallParam& Child(const CallParam& p, const std::string& name)
{
    for (const auto& c : p.children)
        if (c.name == name)
            return c;
    ADD_FAILURE() << "no node " << name;
    static const CallParam none;
    return none;
}

} // namespace describe_test
