#!/usr/bin/env bash
# Provides a private CPython 3.14 (with pytest and hypothesis) for building and
# testing the extension module on a machine whose distribution lacks it.
#
# The interpreter comes from the Debian archive's unstable suite, fetched through
# the mirror this machine's apt is already configured with, verified by apt
# against the distribution's archive keyring, and unpacked into a cache outside
# the checkout. A second run with the cache present does nothing.
#
# Prints the path of the interpreter on standard output; progress goes to stderr.
set -euo pipefail
tools_dir=$(cd "$(dirname "$0")" && pwd)

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/wexla"
prefix="$cache_root/python3.14"
python="$prefix/usr/bin/python3.14"
stamp="$prefix/.provisioned"

log() { printf 'provision-python: %s\n' "$*" >&2; }

if [[ -f "$stamp" && -x "$python" ]]; then
    printf '%s\n' "$python"
    exit 0
fi

need_tool() {  # need_tool <command> <debian package>
    command -v "$1" >/dev/null 2>&1 && return 0
    "$tools_dir/apt-install.sh" "$2"
}

need_tool patchelf patchelf
need_tool dpkg-deb dpkg

# shellcheck source=tools/unstable-apt.sh
source "$tools_dir/unstable-apt.sh"
apt_dir="$cache_root/apt"
rm -rf "$prefix"
unstable_apt_init "$apt_dir" || { log "cannot read the unstable package lists"; exit 1; }

packages=("${python_packages[@]}")
log "downloading ${packages[*]} with their dependencies"
apt-get "${apt_opts[@]}" -q -y --download-only install "${packages[@]}" >&2

archives="$apt_dir/cache/archives"
version=$(apt-cache "${apt_opts[@]}" show --no-all-versions python3.14 | awk '/^Version:/ { print $2; exit }')
log "downloading libpython3.14-dev $version without its dependencies"
(cd "$archives" && apt-get "${apt_opts[@]}" -q download "libpython3.14-dev=$version" >&2)

mkdir -p "$prefix"
for deb in "$archives"/*.deb; do
    dpkg-deb -x "$deb" "$prefix"
done

# Let the interpreter start from the private tree: its own dynamic loader and
# libraries. DT_RPATH (not RUNPATH) so that it also applies to the dependencies
# of the interpreter's extension modules.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -dumpmachine)
libdir="$prefix/usr/lib/$multiarch"
loader=""
for candidate in "$libdir"/ld-linux*.so* "$prefix"/usr/lib64/ld-linux*.so*; do
    [[ -e "$candidate" ]] && { loader="$candidate"; break; }
done
[[ -n "$loader" ]] || { log "no dynamic loader in the unpacked packages"; exit 1; }
patchelf --set-interpreter "$loader" --force-rpath --set-rpath "$libdir" "$python"

include="$prefix/usr/include/python3.14"
cp "$prefix/usr/include/$multiarch/python3.14/pyconfig.h" "$include/pyconfig.h"
rm -f "$prefix/usr/lib/python3.14/EXTERNALLY-MANAGED"

"$python" -c 'import sys, ssl, pytest, hypothesis; assert sys.version_info[:2] == (3, 14)' >&2
rm -rf "$apt_dir"
touch "$stamp"
log "ready: $python"
printf '%s\n' "$python"
