// Fixture: a tool linking gamma that reaches into component alpha and into the tests of alpha.
#include "AlphaTestHelper.h"
#include "alpha/Alpha.h"
#include "gamma/Gamma.h"
#include "vastel/Contract.h"
