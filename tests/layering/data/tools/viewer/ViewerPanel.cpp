// Fixture: a source of the tool reaching into components it does not link through angle brackets and
// through a path from its own folder.
#include <alpha/Alpha.h>
#include "../../src/beta/Beta.h"
