// Fixture: a source of component gamma, which includes nobody's headers.
