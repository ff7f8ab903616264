#!/usr/bin/env bash
# What `make demo` does: build the module, make matplotlib available for the
# pictures, then run every example; each draws its picture into
# build/demo/<example>.png. Without matplotlib (offline, say) the examples
# still print their text and say that the picture was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

python=$(tools/build-release.sh)
if ! tools/provision-matplotlib.sh "$python"; then
    echo "demo: matplotlib could not be provisioned; the examples will skip their pictures" >&2
fi

mkdir -p build/demo
# Debian's matplotlib reads /etc/matplotlibrc: the private interpreter's tree
# has its own copy. matplotlib's font cache goes under build/.
rc="$(dirname "$python")/../../etc/matplotlibrc"
[[ -f "$rc" ]] && export MATPLOTLIBRC="$rc"
export MPLCONFIGDIR="$PWD/build/demo/matplotlib" MPLBACKEND=Agg

for example in examples/*.py; do
    echo "== $example"
    PYTHONPATH="$PWD/build/release/python" PYTHONDONTWRITEBYTECODE=1 \
        "$python" "$example" --picture "build/demo/$(basename "$example" .py).png"
done
