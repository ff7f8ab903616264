#!/usr/bin/env bash
# What `make fuzz` does: builds the libFuzzer targets with clang-19 in
# build/fuzz and runs the parser target for FUZZ_SECONDS (default 60) on a
# copy of the seed corpus, so new inputs stay out of the repository.
# Crashing inputs are written to build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}

# g++ 12's C++23 headers (<expected>) need a newer clang than the default one.
missing=()
command -v clang++-19 >/dev/null 2>&1 || missing+=(clang-19)
dpkg-query -W -f='${Status}' libclang-rt-19-dev 2>/dev/null | grep -q 'ok installed' || missing+=(libclang-rt-19-dev)
tools/apt-install.sh "${missing[@]}"
tools/ensure-build-tools.sh

CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWEXLA_BUILD_FUZZ=ON -DWEXLA_BUILD_PYTHON=OFF >/dev/null
cmake --build build/fuzz --target parser_fuzz

rm -rf build/fuzz/corpus/parser
mkdir -p build/fuzz/corpus build/fuzz/artifacts
cp -r fuzz/corpus/parser build/fuzz/corpus/parser
build/fuzz/fuzz/parser_fuzz -max_total_time="$seconds" -max_len=4096 -dict=fuzz/parser.dict \
    -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 build/fuzz/corpus/parser
