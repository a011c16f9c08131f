// Fixture: a header of component epsilon, included through its own folder's parent.
#pragma once
