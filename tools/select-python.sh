#!/usr/bin/env bash
# Prints the Python 3.14 interpreter to build and test with: $PYTHON when it is
# set (and is 3.14), otherwise the project's private one, provisioned on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ -n "${PYTHON:-}" ]]; then
    if ! version=$("$PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null); then
        echo "PYTHON=$PYTHON cannot be run" >&2
        exit 1
    fi
    if [[ "$version" != 3.14 ]]; then
        echo "PYTHON=$PYTHON is Python $version; wexla_python needs Python 3.14" >&2
        exit 1
    fi
    command -v "$PYTHON"
    exit 0
fi
exec "$here/provision-python.sh"
