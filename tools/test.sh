#!/usr/bin/env bash
# Everything `make test` does: set-up, the core's tests in a plain and in a
# sanitized build, then the Python tests against the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure-build-tools.sh
python=$(tools/select-python.sh)
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLA_PYTHON="$python" >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --no-tests=error

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWEXLA_SANITIZE=ON -DWEXLA_BUILD_PYTHON=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure --no-tests=error

PYTHONPATH="$PWD/build/release/python" PYTHONDONTWRITEBYTECODE=1 \
    "$python" -m pytest -q -p no:cacheprovider python/tests
