// Visibility of the host-facing contract: everything else in libvastel.so stays hidden.
#pragma once

#define VASTEL_API __attribute__((visibility("default")))
