#!/bin/sh
# Runs every benchmark program built in the given build directory, then the
# runtime benchmark of every language present (bench/records/run.sh).
set -e
dir=$1
for b in "$dir"/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
echo "== runtimes of every language (bench/records)"
sh "$(dirname "$0")/records/run.sh" "$dir/quarvelc" "$dir/records"
