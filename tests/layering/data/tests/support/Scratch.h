// Fixture: a helper shared by every test folder.
#pragma once
