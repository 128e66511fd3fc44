#!/usr/bin/env python3
"""Gzips a file without a name or time in the header, so that builds agree."""

import gzip
import sys

with open(sys.argv[1], "rb") as source, open(sys.argv[2], "wb") as raw:
    with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as packed:
        packed.write(source.read())
