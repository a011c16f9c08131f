// Anchor of libvastel.so: the components are linked in whole; exported symbols carry VASTEL_API.
#include "vastel/Export.h"
