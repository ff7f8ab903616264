#!/usr/bin/env bash
# Type-checks the stubs with pyright in strict mode, against the module and
# stubs that the given interpreter imports (`make test` passes the venv the
# wheel was installed into): the stubs themselves and
# python/type_checks/typical_use.py must draw no report, and every misuse
# marked in python/type_checks/misuses.py the report its mark names.
# pyright comes from npm at a pinned version, installed once into
# build/pyright and kept.
set -euo pipefail
cd "$(dirname "$0")/.."
python=${1:?usage: tools/typecheck.sh PYTHON}

pyright_version=1.1.414
prefix=build/pyright
pyright="$prefix/node_modules/.bin/pyright"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    tools/apt-install.sh nodejs npm
fi
if [[ ! -x "$pyright" || "$("$pyright" --version 2>/dev/null)" != "pyright $pyright_version" ]]; then
    rm -rf "$prefix"
    npm install --prefix "$prefix" --no-save --no-audit --no-fund --loglevel=error "pyright@$pyright_version" >&2
fi

checks=python/type_checks
stub=$("$python" -c 'import pathlib, wexla_python; print(pathlib.Path(wexla_python.__file__).with_name("wexla_python.pyi"))')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# Exit status 1 only says that errors were reported, which the misuses must
# be; any other failure ends here.
status=0
"$pyright" --outputjson -p "$checks/pyrightconfig.json" --pythonpath "$python" \
    "$stub" "$checks/typical_use.py" "$checks/misuses.py" >"$report" || status=$?
if ((status > 1)); then
    cat "$report" >&2
    exit "$status"
fi
"$python" tools/typecheck_report.py "$report" --clean "$stub" "$checks/typical_use.py" --misuses "$checks/misuses.py"
