#!/bin/sh
# Runs quarvelc on the bundled inventory example with every output kind, each
# into a directory of its own under OUTDIR, and lists what it wrote.
#   usage: sh examples/run.sh QUARVELC OUTDIR
# Every step runs even when an earlier one failed; the script exits 1 if any
# step failed.
set -u
if [ $# -ne 2 ]; then
  echo "usage: sh examples/run.sh QUARVELC OUTDIR" >&2
  exit 2
fi
qc=$1
out=$2
here=$(dirname "$0")
schema=$here/inventory.qvs
data=$here/inventory.json

# -M parses and prints make rules but writes nothing.
if ! log=$("$qc" -M -c "$schema"); then
  echo "$log"
  echo "examples/run.sh: $schema does not parse" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out"
missing=0

# step LABEL SUBDIR ARGS...: one quarvelc run writing into OUTDIR/SUBDIR.
step() {
  label=$1
  dir=$out/$2
  shift 2
  if log=$("$qc" -o "$dir" "$@"); then
    printf '  %-28s ok: quarvelc -o %s %s\n' "$label" "$dir" "$*"
  else
    printf '  %-28s FAILED: quarvelc -o %s %s\n    %s\n' "$label" "$dir" \
      "$*" "$(echo "$log" | tail -n 1)"
    missing=$((missing + 1))
  fi
}

echo "quarvelc on $schema and $data:"
step "binary (-b)" binary -b "$schema" "$data"
step "JSON text (-t)" json -t "$schema" "$data"
step "JSON from binary (-t --)" json-from-binary -t "$schema" -- \
  "$out/binary/inventory.inv"
step "binary schema (--schema -b)" schema --schema -b "$schema"
step "C++ (-c)" cpp -c "$schema"
step "C++ object API" cpp-object-api -c --gen-object-api "$schema"
step "Java (-j)" java -j "$schema"
step "C# (-n)" csharp -n "$schema"
step "Go (-g)" go -g "$schema"
step "Python (-p)" python -p "$schema"
step "JavaScript (-s)" js -s "$schema"
step "PHP (--php)" php --php "$schema"
step "TypeScript (--ts)" ts --ts "$schema"
step "Rust (--rust)" rust --rust "$schema"
step "Corvo RPC (--corvo -c -g)" corvo --corvo -c -g "$schema"

# The C++ header in use: a small program compiled against it reads the binary.
cxx=${CXX:-c++}
if [ -f "$out/cpp/inventory_generated.h" ] && [ -f "$out/binary/inventory.inv" ] &&
  command -v "$cxx" >/dev/null 2>&1; then
  if "$cxx" -std=c++11 -Wall -Wextra -Werror -I "$here/../include" \
    -I "$out/cpp" "$here/inventory_main.cpp" -o "$out/cpp/inventory_main"; then
    echo "C++ program against $out/cpp/inventory_generated.h:"
    "$out/cpp/inventory_main" "$out/binary/inventory.inv" ||
      missing=$((missing + 1))
  else
    printf '  %-28s failed\n' "C++ program ($cxx)"
    missing=$((missing + 1))
  fi
fi

# The object-API header adds to the plain one: the program compiles with it.
if [ -f "$out/cpp-object-api/inventory_generated.h" ] &&
  command -v "$cxx" >/dev/null 2>&1; then
  if "$cxx" -std=c++11 -Wall -Wextra -Werror -fsyntax-only \
    -I "$here/../include" -I "$out/cpp-object-api" "$here/inventory_main.cpp"; then
    printf '  %-28s ok\n' "C++ object API header"
  else
    printf '  %-28s failed\n' "C++ object API header ($cxx)"
    missing=$((missing + 1))
  fi
fi

echo "wrote into $out:"
(cd "$out" && find . -type f | sed 's|^\./|  |' | sort)
if [ "$missing" -ne 0 ]; then
  echo "examples/run.sh: $missing step(s) failed" >&2
  exit 1
fi
exit 0
