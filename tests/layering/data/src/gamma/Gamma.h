// Fixture: a header of component gamma.
#pragma once
