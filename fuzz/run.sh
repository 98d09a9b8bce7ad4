#!/bin/sh
# Runs every fuzz target built in the given build directory for a bounded time.
set -e
dir=$1
seconds=${2:-60}
for f in "$dir"/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name ($seconds s)"
  seeds=""
  [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  "$f" -max_total_time="$seconds" -print_final_stats=1 $dict "$corpus" $seeds
done
