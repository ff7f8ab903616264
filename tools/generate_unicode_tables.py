#!/usr/bin/env python3
"""Writes library/src/core/unicode_tables.cpp from the Unicode Character Database.

The library needs a handful of character classes (white space, identifier
letters and digits, and the characters that quoting writes as \\u{..}). They
are kept as sorted, merged code point ranges that the predicates of
core/unicode_properties.hpp search, so the module carries no large Unicode
library at run time.

Run by a developer after a Unicode update, not by the build:

    apt-get install unicode-data
    python3 tools/generate_unicode_tables.py [--ucd /usr/share/unicode]

and commit the regenerated file.
"""

import argparse
import pathlib
import re
import sys

MAX_CODE_POINT = 0x10FFFF
REPO = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = REPO / "library" / "src" / "core" / "unicode_tables.cpp"

LINE = re.compile(r"^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*([A-Za-z_&]+)\s*(?:#.*)?$")


def read_property_file(path):
    """Maps each property value of a UCD property file to its code points."""
    values = {}
    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        match = LINE.match(line)
        if match is None:
            sys.exit(f"{path}: unreadable line: {raw!r}")
        first = int(match.group(1), 16)
        last = int(match.group(2), 16) if match.group(2) else first
        values.setdefault(match.group(3), set()).update(range(first, last + 1))
    return values


def general_categories_from_unicode_data(path):
    """General category of every code point, from UnicodeData.txt itself.

    Code points the file does not list are unassigned (Cn). Used only to
    cross-check the derived category file the tables are made from.
    """
    category = {}
    range_start = None
    for raw in path.read_text(encoding="utf-8").splitlines():
        fields = raw.split(";")
        code, name, gc = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = code
            continue
        if name.endswith(", Last>"):
            for cp in range(range_start, code + 1):
                category[cp] = gc
            range_start = None
            continue
        category[code] = gc
    return category


def ranges(code_points):
    """Sorted, merged [first, last] ranges covering exactly the given set."""
    out = []
    for cp in sorted(code_points):
        if out and out[-1][1] + 1 == cp:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def version_of(path):
    match = re.search(r"-(\d+\.\d+\.\d+)\.txt", path.read_text(encoding="utf-8").splitlines()[0])
    if match is None:
        sys.exit(f"{path}: no version in the first line")
    return match.group(1)


def emit_table(name, table):
    lines = [f"constexpr CodePointRange {name}[] = {{"]
    row = []
    for first, last in table:
        row.append(f"{{0x{first:04X}, 0x{last:04X}}},")
        if len(row) == 5:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", type=pathlib.Path, default=pathlib.Path("/usr/share/unicode"),
                        help="folder of the Unicode Character Database (Debian's unicode-data package)")
    parser.add_argument("--output", type=pathlib.Path, default=OUTPUT)
    args = parser.parse_args()

    prop_list = args.ucd / "PropList.txt"
    core_properties = args.ucd / "DerivedCoreProperties.txt"
    general_category = args.ucd / "extracted" / "DerivedGeneralCategory.txt"
    unicode_data = args.ucd / "UnicodeData.txt"
    for path in (prop_list, core_properties, general_category, unicode_data):
        if not path.is_file():
            sys.exit(f"missing {path}: install Debian's unicode-data package or pass --ucd")

    versions = {version_of(p) for p in (prop_list, core_properties, general_category)}
    if len(versions) != 1:
        sys.exit(f"the database files disagree on their version: {sorted(versions)}")
    version = versions.pop()

    props = read_property_file(prop_list)
    core = read_property_file(core_properties)
    categories = read_property_file(general_category)

    # The derived category file must agree with UnicodeData.txt, where a code
    # point that is not listed is unassigned.
    listed = general_categories_from_unicode_data(unicode_data)
    for gc in ("Nd", "Nl", "No", "Cc", "Cf", "Co", "Cn"):
        from_data = {cp for cp in range(MAX_CODE_POINT + 1) if listed.get(cp, "Cn") == gc}
        if from_data != categories.get(gc, set()):
            sys.exit(f"general category {gc}: DerivedGeneralCategory.txt and UnicodeData.txt disagree")

    tables = {
        "kWhiteSpace": props["White_Space"],
        "kAlphabetic": core["Alphabetic"],
        "kNumeric": categories["Nd"] | categories["Nl"] | categories["No"],
        "kGraphemeExtend": core["Grapheme_Extend"],
        # Quoting writes these as \u{..}: combining marks and the like, and
        # controls, format characters, private use and unassigned code points.
        "kCodePointEscape": core["Grapheme_Extend"] | categories["Cc"] | categories["Cf"] | categories["Co"]
        | categories["Cn"],
    }
    accessors = {
        "kWhiteSpace": "white_space_ranges",
        "kAlphabetic": "alphabetic_ranges",
        "kNumeric": "numeric_ranges",
        "kGraphemeExtend": "grapheme_extend_ranges",
        "kCodePointEscape": "code_point_escape_ranges",
    }

    parts = [
        f"// Generated by tools/generate_unicode_tables.py from the Unicode Character\n"
        f"// Database {version}. Do not edit by hand: regenerate.\n",
        '#include "core/unicode_tables.hpp"\n',
        "namespace wexla {\n",
        "namespace {\n",
    ]
    for name, code_points in tables.items():
        parts.append(emit_table(name, ranges(code_points)) + "\n")
    parts.append("}  // namespace\n")
    parts.append(f'const char* unicode_tables_version() {{ return "{version}"; }}\n')
    for name, accessor in accessors.items():
        parts.append(f"std::span<const CodePointRange> {accessor}() {{ return {name}; }}")
    parts.append("\n}  // namespace wexla")
    args.output.write_text("\n".join(parts) + "\n", encoding="utf-8")
    counts = ", ".join(f"{name} {len(ranges(cps))}" for name, cps in tables.items())
    print(f"wrote {args.output} (Unicode {version}; ranges: {counts})")


if __name__ == "__main__":
    main()
