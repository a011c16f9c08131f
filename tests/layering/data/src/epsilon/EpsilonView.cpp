// Fixture: a source of component epsilon reaching into gamma through a path from its own folder, which lies
// beside it only before '../' is normalised.
#include "../epsilon/Epsilon.h"
#include "../gamma/Gamma.h"
