#!/usr/bin/env bash
# Everything `make test` does: set-up, the core's tests and the Python tests
# against a plain build and against a sanitized one.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure-build-tools.sh
python=$(tools/select-python.sh)
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLA_PYTHON="$python" >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --no-tests=error

# The sanitized build (AddressSanitizer, UndefinedBehaviorSanitizer): the
# core's tests, and the Python tests against its module. The interpreter has
# no sanitizer runtime of its own, so libasan is preloaded, with libstdc++
# beside it (libasan alone aborts at the first C++ throw); PYTHONMALLOC=malloc
# puts Python objects' memory under ASan too; leak checks are off, the
# interpreter keeps memory until it exits. --capture=sys leaves the standard
# error descriptor alone, so that a sanitizer's report is shown instead of
# being lost with pytest's captured output when the report ends the process.
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWEXLA_SANITIZE=ON -DWEXLA_BUILD_PYTHON=ON \
    -DWEXLA_PYTHON="$python" >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure --no-tests=error
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc \
    PYTHONPATH="$PWD/build/sanitize/python" PYTHONDONTWRITEBYTECODE=1 \
    "$python" -m pytest -q -p no:cacheprovider --capture=sys python/tests

PYTHONPATH="$PWD/build/release/python" PYTHONDONTWRITEBYTECODE=1 \
    "$python" -m pytest -q -p no:cacheprovider python/tests
