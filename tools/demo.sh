#!/usr/bin/env bash
# What `make demo` does: build the module, then run every example.
set -euo pipefail
cd "$(dirname "$0")/.."

python=$(tools/build-release.sh)
for example in examples/*.py; do
    echo "== $example"
    PYTHONPATH="$PWD/build/release/python" PYTHONDONTWRITEBYTECODE=1 "$python" "$example"
done
