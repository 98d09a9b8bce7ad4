#!/bin/sh
# Runs every benchmark program built in the given build directory.
set -e
dir=$1
for b in "$dir"/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
