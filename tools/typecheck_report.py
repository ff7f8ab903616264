"""Reads pyright's JSON report (--outputjson) on the type-check scripts and
the stubs, and fails unless it says what the scripts expect: no report at all
on the clean files, and on each line of a misuse script marked
`# expect-error: RULE` a report of that rule, on no other line any report.

Usage: typecheck_report.py REPORT.json --clean FILE... --misuses FILE..."""

import argparse
import json
import re
import sys
from collections import defaultdict
from pathlib import Path

MARK = re.compile(r"#\s*expect-error:\s*(\w+)\s*$")


def expected_rules(path):
    """{line number from 1: rule} of the marked lines."""
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    return {number: m.group(1) for number, line in enumerate(lines, 1) if (m := MARK.search(line))}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("report")
    parser.add_argument("--clean", nargs="*", default=[])
    parser.add_argument("--misuses", nargs="*", default=[])
    arguments = parser.parse_args()

    report = json.loads(Path(arguments.report).read_text(encoding="utf-8"))
    # {file: {line: [(rule, message)]}}; a report without a rule (a syntax
    # error, an unreadable file) counts as a rule of its own.
    found = defaultdict(lambda: defaultdict(list))
    for diagnostic in report["generalDiagnostics"]:
        line = diagnostic["range"]["start"]["line"] + 1
        found[str(Path(diagnostic["file"]).resolve())][line].append(
            (diagnostic.get("rule", "(no rule)"), f'{diagnostic["severity"]}: {diagnostic["message"]}'))

    checked = {str(Path(p).resolve()) for p in arguments.clean + arguments.misuses}
    failures = [f"{file}: reported, though not asked to check it" for file in found if file not in checked]
    if report["summary"]["filesAnalyzed"] < len(checked):
        failures.append(f'pyright analyzed {report["summary"]["filesAnalyzed"]} files of {len(checked)}')
    for path in arguments.clean:
        for line, reports in sorted(found[str(Path(path).resolve())].items()):
            failures += [f"{path}:{line}: {rule}: {message}" for rule, message in reports]
    for path in arguments.misuses:
        expected = expected_rules(path)
        if not expected:
            failures.append(f"{path}: no line is marked as a misuse")
        reported = found[str(Path(path).resolve())]
        for line, rule in sorted(expected.items()):
            if rule not in {r for r, _ in reported.get(line, [])}:
                failures.append(f"{path}:{line}: a misuse the type checker accepts (expected {rule})")
        for line, reports in sorted(reported.items()):
            if line not in expected:
                failures += [f"{path}:{line}: unexpected {rule}: {message}" for rule, message in reports]

    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    misuses = sum(len(expected_rules(path)) for path in arguments.misuses)
    print(f"pyright {report['version']}: {len(arguments.clean)} files clean, {misuses} misuses reported")
    return 0


if __name__ == "__main__":
    sys.exit(main())
