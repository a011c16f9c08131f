// Fixture: a header of component alpha that uses component beta.
#pragma once
#include "Local.h"
#include "beta/Beta.h"
#include "vastel/Contract.h"
class AlphaRecord
{
};
