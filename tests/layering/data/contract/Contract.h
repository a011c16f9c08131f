// Fixture: a host-contract header that reaches into a component.
#pragma once
#include "vastel/Other.h"
#include "alpha/Alpha.h"
// A private type of alpha, declared only, and a handle the host defines: the first is reported.
class AlphaRecord;
struct HostHandle;
