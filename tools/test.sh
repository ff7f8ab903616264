#!/usr/bin/env bash
# Everything `make test` does: set-up, the core's tests and the Python tests
# against a plain build and against a sanitized one, then the Python tests
# against the module installed from a wheel.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure-build-tools.sh
python=$(tools/select-python.sh)
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLA_PYTHON="$python" >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --no-tests=error

# The module's sources compiled as for a free-threaded interpreter.
tools/free-threaded-compile.sh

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

# The wheel, built as `pip wheel .` builds it (its own CMake tree, kept between
# runs), installed into a fresh venv, and the whole Python suite run once more
# against the installed module: from a directory outside the source tree and
# without PYTHONPATH, so a file missing from the wheel fails here. Nothing is
# fetched: no build isolation, no index.
wheel_root="$PWD/build/wheel"
if ! "$python" -c 'import pip, scikit_build_core' 2>/dev/null; then
    echo "$python lacks pip or scikit-build-core, which the wheel build needs" >&2
    exit 1
fi
rm -rf "$wheel_root/dist" "$wheel_root/venv"
PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL="$jobs" "$python" -m pip wheel -q \
    --no-build-isolation --no-deps --no-index -C build-dir="$wheel_root/cmake" -w "$wheel_root/dist" .
"$python" -m venv --without-pip --system-site-packages "$wheel_root/venv"
PIP_DISABLE_PIP_VERSION_CHECK=1 "$wheel_root/venv/bin/python" -m pip install -q --no-index --no-deps \
    "$wheel_root"/dist/wexla_python-*.whl
tests="$PWD/python/tests"
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
(cd "$outside" && env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 WEXLA_EXPECT_MODULE_IN="$wheel_root/venv" \
    "$wheel_root/venv/bin/python" -m pytest -q -p no:cacheprovider "$tests")

# The stubs as a type checker reads them from the installed wheel.
tools/typecheck.sh "$wheel_root/venv/bin/python"
