"""Extraction modules of single describer families, each called from describe_extract.py."""
