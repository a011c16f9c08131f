// Fixture: a source of component epsilon, which uses beta, reaching into gamma through angle brackets
// (system and dependency headers stay out of the check).
#include <vector>
#include <google/protobuf/message.h>
#include <beta/Beta.h>
#include <gamma/Gamma.h>
