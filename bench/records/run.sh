#!/bin/sh
# The runtime benchmark of every language whose toolchain is present, on the
# same records: writes them as JSON, has quarvelc make the binary and the
# code, then runs each language's program.
#   usage: run.sh QUARVELC WORK_DIR [--check]
# With --check each program only confirms its builder's bytes and its reads.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quarvelc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
check=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)
cd "$work"
status=0
have() { command -v "$1" >/dev/null 2>&1; }
skip() { echo "$1: skipped ($2)"; }
run() { "$@" || status=1; }

python3 "$here/make_records.py" records.json ${RECORDS:-28600}
"$quarvelc" -b --strict-json "$here/records.qvs" records.json
for lang in p s g j n; do
  rm -rf "gen-$lang" && mkdir "gen-$lang"
  "$quarvelc" -$lang -o "gen-$lang/" "$here/records.qvs"
done
rm -rf gen-php && mkdir gen-php && "$quarvelc" --php -o gen-php/ "$here/records.qvs"

# Python: the C extension (QUARVEL_PYTHON_EXT names a directory holding a
# built quarvel/_speedups; else setup.py builds it here), then the pure
# runtime.
ext=$QUARVEL_PYTHON_EXT
if [ -z "$ext" ]; then
  ext=$work/python-ext
  (cd "$root/python" && python3 setup.py -q build_ext --build-lib "$ext" \
     --build-temp "$work/python-tmp") >/dev/null 2>&1 || true
fi
if PYTHONPATH="$root/python:$ext" python3 -c \
    'import quarvel,sys; sys.exit(quarvel.implementation() != "c")' 2>/dev/null; then
  run env PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$root/python:$ext:$work/gen-p" \
    python3 "$here/bench.py" records.json records.bin $check
else
  skip "python (c)" "the C extension did not build (needs a C compiler and python3-dev)"
fi
run env QUARVEL_PURE_PYTHON=1 PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$root/python:$work/gen-p" \
  python3 "$here/bench.py" records.json records.bin $check

if have node; then
  run node "$here/bench.js" "$root/js/quarvel.js" gen-s/records_generated.js records.json records.bin $check
else skip js "node is not installed"; fi

# TypeScript: the runtime in ts/ and the generated module compiled together
# with the program, which also runs the JavaScript runtime as its baseline.
if have node && have tsc; then
  rm -rf gen-ts && mkdir -p gen-ts/node_modules/quarvel-ts
  cp "$root/ts/package.json" gen-ts/node_modules/quarvel-ts/
  "$quarvelc" --ts -o gen-ts/ "$here/records.qvs"
  cp "$here/bench.ts" "$here/ts_node.d.ts" gen-ts/
  echo '{"type": "module"}' > gen-ts/package.json
  echo '{"compilerOptions": {"strict": true, "target": "ES2020", "lib": ["ES2020"],' \
    '"module": "node16", "moduleResolution": "node16", "types": []}}' > gen-ts/tsconfig.json
  tsc -p "$root/ts" --outDir gen-ts/node_modules/quarvel-ts/dist && tsc -p gen-ts &&
    run node gen-ts/bench.js "$root/js/quarvel.js" gen-s/records_generated.js \
      records.json records.bin $check || status=1
else skip ts "node or tsc is not installed"; fi

if have php; then
  run php "$here/bench.php" "$root/php" gen-php records.json records.bin $check
else skip php "php is not installed"; fi

if have go; then
  rm -rf go-mod && mkdir go-mod && cp -r gen-g/Bench go-mod/ && cp "$here/bench.go" go-mod/main.go
  printf 'module benchrecords\n\ngo 1.18\n\nrequire quarvel.dev/go v0.0.0\n\nreplace quarvel.dev/go => %s/go\n' "$root" > go-mod/go.mod
  (cd go-mod && GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local GOWORK=off GO111MODULE=on \
     GOCACHE="$work/go-cache" GOPATH="$work/go-path" go build -o ../go-bench .) &&
    run ./go-bench records.json records.bin $check || status=1
else skip go "go is not installed"; fi

gson=/usr/share/java/gson.jar
if have javac && [ -f $gson ]; then
  rm -rf java-classes && mkdir java-classes
  javac -nowarn -d java-classes -cp $gson $(find "$root/java" -name '*.java' ! -path '*/test/*') \
    gen-j/Bench/*.java "$here/RecordsBench.java" &&
    run java -cp "java-classes:$gson" RecordsBench records.json records.bin $check || status=1
elif have javac; then skip java "Gson is not installed (Debian: libgoogle-gson-java)"
else skip java "javac is not installed"; fi

if have mcs && have mono; then
  mcs -nologo -optimize+ -out:csharp-bench.exe -r:System.Runtime.Serialization.dll \
    "$root"/csharp/*.cs gen-n/Bench/*.cs "$here/RecordsBench.cs" >/dev/null &&
    run mono csharp-bench.exe records.json records.bin $check || status=1
else skip csharp "mcs or mono is not installed"; fi
exit $status
