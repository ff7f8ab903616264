#!/usr/bin/env bash
# Installs the given Debian packages through the system's apt, as root (with
# sudo when not root already), refreshing the package lists once when the
# first attempt fails. Progress goes to standard error.
set -euo pipefail
(($# > 0)) || exit 0

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }
export DEBIAN_FRONTEND=noninteractive
echo "installing $*" >&2
as_root apt-get install -y -q "$@" >&2 || {
    as_root apt-get update -q >&2
    as_root apt-get install -y -q "$@" >&2
}
