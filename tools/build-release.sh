#!/usr/bin/env bash
# The set-up of `make test` for the targets that only need the module: build
# tools, the Python 3.14 interpreter, and the extension module in
# build/release. Prints the interpreter's path.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure-build-tools.sh
python=$(tools/select-python.sh)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLA_PYTHON="$python" >/dev/null
cmake --build build/release -j "$(nproc)" --target wexla_python >&2
echo "$python"
