// Fixture: a header beside its user.
#pragma once
