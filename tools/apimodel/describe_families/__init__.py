"""Extraction of the describer families, one module per family."""
