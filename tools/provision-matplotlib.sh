#!/usr/bin/env bash
# Makes matplotlib importable by the project's private Python 3.14, for the
# pictures of `make demo`; nothing else needs it, and the module has no use
# for it.
#
# Usage: provision-matplotlib.sh <python>. When that interpreter imports
# matplotlib already, nothing is done. Otherwise, for the private interpreter
# that provision-python.sh unpacked, the Debian packages python3-matplotlib
# and its dependencies come from the same unstable suite and the same mirror,
# and are unpacked into the interpreter's tree: only the packages that the
# interpreter's own set does not hold already, so none of its files is
# replaced, and its libraries' search path finds the new shared libraries. Any
# other interpreter is left alone. Exits non-zero (with the reason on stderr)
# when matplotlib cannot be had; progress goes to stderr.
set -euo pipefail
tools_dir=$(cd "$(dirname "$0")" && pwd)
python=${1:?usage: provision-matplotlib.sh <python>}

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/wexla"
prefix="$cache_root/python3.14"

log() { printf 'provision-matplotlib: %s\n' "$*" >&2; }
# Debian's matplotlib reads its settings from /etc/matplotlibrc; the tree's
# copy is named to it by MATPLOTLIBRC (tools/demo.sh does the same).
can_draw() {
    local rc
    rc="$(dirname "$python")/../../etc/matplotlibrc"
    [[ -f "$rc" ]] && export MATPLOTLIBRC="$rc"
    MPLCONFIGDIR="$cache_root/matplotlib-config" MPLBACKEND=Agg "$python" -c '
import io, matplotlib.pyplot as plt
figure, axes = plt.subplots()
axes.plot([0, 1], [0, 1], label="x")
axes.legend()
figure.savefig(io.BytesIO(), format="png")'
}

can_draw 2>/dev/null && exit 0
if [[ "$(cd "$(dirname "$python")" && pwd)/$(basename "$python")" != "$prefix/usr/bin/python3.14" ]]; then
    log "$python cannot import matplotlib, and is not the interpreter this project provisions"
    exit 1
fi

# shellcheck source=tools/unstable-apt.sh
source "$tools_dir/unstable-apt.sh"
apt_dir="$cache_root/apt-matplotlib"
staging="$cache_root/matplotlib-staging"
trap 'rm -rf "$apt_dir" "$staging"' EXIT
unstable_apt_init "$apt_dir" || { log "cannot read the unstable package lists"; exit 1; }

# What apt would install for the interpreter's set alone and for the set with
# python3-matplotlib: "Inst <name> (<version> ...)" lines of a simulated install.
would_install() {
    apt-get "${apt_opts[@]}" -q -s install "$@" | awk '$1 == "Inst" { sub(/^\(/, "", $3); print $2 "=" $3 }' | sort
}
have=$(would_install "${python_packages[@]}") || { log "cannot resolve the interpreter's packages"; exit 1; }
want=$(would_install "${python_packages[@]}" python3-matplotlib) || { log "cannot resolve python3-matplotlib"; exit 1; }
[[ -n "$want" ]] || { log "cannot resolve python3-matplotlib"; exit 1; }
mapfile -t missing < <(comm -13 <(cut -d= -f1 <<<"$have" | sort -u) <(cut -d= -f1 <<<"$want" | sort -u))
mapfile -t fetch < <(for name in "${missing[@]}"; do grep -m 1 "^$name=" <<<"$want"; done)
((${#fetch[@]} > 0)) || { log "python3-matplotlib needs nothing new, yet does not import"; exit 1; }

log "downloading ${#fetch[@]} packages: python3-matplotlib and what the interpreter lacks of its dependencies"
archives="$apt_dir/cache/archives"
(cd "$archives" && apt-get "${apt_opts[@]}" -q download "${fetch[@]}" >&2) || { log "download failed"; exit 1; }

rm -rf "$staging"
mkdir -p "$staging"
for deb in "$archives"/*.deb; do
    dpkg-deb -x "$deb" "$staging"
done
# The packages link files by absolute path (matplotlib's fonts are the
# system's DejaVu fonts, for one): point such links into the tree.
while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    if [[ -e "$staging$target" || -e "$prefix$target" ]]; then
        ln -sfn "$prefix$target" "$link"
    fi
done < <(find "$staging" -type l -lname '/*' -print0)
cp -a "$staging/." "$prefix/"
# matplotlib looks for its data beside itself and falls back to the absolute
# /usr/share path where Debian keeps it: give it the tree's.
data="$prefix/usr/share/matplotlib/mpl-data"
beside="$prefix/usr/lib/python3/dist-packages/matplotlib/mpl-data"
[[ -d "$data" && ! -e "$beside" ]] && ln -s "$data" "$beside"

can_draw || { log "matplotlib was unpacked but cannot draw with $python"; exit 1; }
log "ready: matplotlib for $python"
