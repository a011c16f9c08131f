// Fixture: a source of component delta reaching into a folder that is no component.
#include "support/Helper.h"
