// Fixture: a header of component beta.
#pragma once
