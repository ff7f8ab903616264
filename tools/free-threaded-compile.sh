#!/usr/bin/env bash
# Compiles every source of the extension module (compile only, no link) as
# for a free-threaded interpreter, so that its Py_GIL_DISABLED code paths
# keep building without one on the machine: against a copy of the 3.14
# headers whose pyconfig.h defines Py_GIL_DISABLED, as a free-threaded
# installation's does, with the flags of the module's own build (warnings
# as errors included), read from a CMake tree configured for it.
set -euo pipefail
cd "$(dirname "$0")/.."

python=$(tools/select-python.sh)
root="$PWD/build/free-threaded"
headers=$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
copy="$root/include/python3.14t"

rm -rf "$copy"
mkdir -p "$(dirname "$copy")"
cp -R "$headers" "$copy"
config="$copy/pyconfig.h"
if ! grep -q '^/\* #undef Py_GIL_DISABLED \*/$' "$config"; then
    echo "$headers/pyconfig.h does not leave Py_GIL_DISABLED undefined as expected" >&2
    exit 1
fi
sed -i 's|^/\* #undef Py_GIL_DISABLED \*/$|#define Py_GIL_DISABLED 1|' "$config"

cmake -S . -B "$root/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEXLA_PYTHON="$python" \
    -DWEXLA_BUILD_TESTS=OFF >/dev/null

"$python" - "$root/cmake/compile_commands.json" "$PWD/python/src/lib" "$headers" "$copy" <<'EOF'
import concurrent.futures
import json
import shlex
import subprocess
import sys

commands, sources, headers, copy = sys.argv[1:]
jobs = []
for entry in json.load(open(commands)):
    if not entry["file"].startswith(sources + "/"):
        continue
    arguments = shlex.split(entry["command"])
    if headers not in arguments:
        sys.exit(f"{entry['file']}: the interpreter's headers are not on its command line")
    arguments = [copy if a == headers else a for a in arguments]
    arguments[arguments.index("-o") + 1] = "/dev/null"
    jobs.append((entry["file"], entry["directory"], arguments))
if not jobs:
    sys.exit("no module sources in " + commands)


def compile_one(job):
    source, directory, arguments = job
    return source, subprocess.run(arguments, cwd=directory, capture_output=True, text=True)


failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    for source, result in pool.map(compile_one, jobs):
        if result.returncode != 0 or result.stderr:
            failed += 1
            sys.stderr.write(f"{source}:\n{result.stderr}")
if failed:
    sys.exit(f"{failed} of {len(jobs)} module sources do not build for a free-threaded interpreter")
print(f"{len(jobs)} module sources build for a free-threaded interpreter")
EOF
