#!/usr/bin/env bash
# What `make bench-python` does: build the module, then run the Python
# benchmark against it.
set -euo pipefail
cd "$(dirname "$0")/.."

python=$(tools/build-release.sh)
PYTHONPATH="$PWD/build/release/python" PYTHONDONTWRITEBYTECODE=1 "$python" bench/python_bench.py "$@"
