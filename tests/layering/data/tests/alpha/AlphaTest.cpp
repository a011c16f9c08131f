// Fixture: a test of component alpha: its component, what alpha uses and the shared helpers are open to
// it, a component alpha does not use is not.
#include "AlphaTestHelper.h"
#include "Scratch.h"
#include "alpha/Alpha.h"
#include "beta/Beta.h"
#include "gamma/Gamma.h"
