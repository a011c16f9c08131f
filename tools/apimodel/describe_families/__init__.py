"""Extraction modules of the describer families, one per family, called by describe_extract.py."""
