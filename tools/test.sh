#!/usr/bin/env bash
# Everything `make test` does: set-up, the core's tests in a plain and in a
# sanitized build, the Python tests against the plain build, then against the
# module installed from a wheel.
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
