// Fixture: a helper of the tests of component alpha.
#pragma once
