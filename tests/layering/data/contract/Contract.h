// Fixture: a host-contract header that reaches into a component.
#pragma once
#include "vastel/Other.h"
#include "alpha/Alpha.h"
