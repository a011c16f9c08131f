#!/bin/sh
# Runs the command on a disk that takes no byte: no file may grow, so every write to one fails as on a full
# disk (the signal that would end the writer is ignored, and the write reports the error instead).
trap '' XFSZ
ulimit -f 0
exec "$@"
