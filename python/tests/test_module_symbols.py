"""The extension module's dynamic symbol table: the interpreter's entry point
is the only symbol it defines, whichever build (plain, sanitized, wheel)
made the module."""

import shutil
import struct
import subprocess
from pathlib import Path

import pytest

import wexla_python

MODULE_FILE = Path(wexla_python.__file__).resolve()
ENTRY_POINT = "PyInit_wexla_python"

SHT_DYNSYM = 11
SHN_UNDEF = 0
STB_GLOBAL = 1
STT_FUNC = 2


def elf_dynamic_symbols(path):
    """(name, binding, type) of each symbol that the ELF file's dynamic symbol
    table defines, read from the file itself."""
    data = path.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        pytest.skip(f"{path.name} is no 64-bit ELF file")
    order = {1: "<", 2: ">"}[data[5]]
    section_offset, = struct.unpack_from(order + "Q", data, 0x28)
    entry_size, count = struct.unpack_from(order + "HH", data, 0x3A)
    sections = [struct.unpack_from(order + "IIQQQQIIQQ", data, section_offset + i * entry_size)
                for i in range(count)]
    symbols = []
    for _, kind, _, _, offset, size, link, _, _, symbol_size in sections:
        if kind != SHT_DYNSYM:
            continue
        names_offset = sections[link][4]
        for at in range(offset, offset + size, symbol_size):
            name, info, _, section, _, _ = struct.unpack_from(order + "IBBHQQ", data, at)
            if section == SHN_UNDEF:
                continue
            end = data.index(b"\0", names_offset + name)
            symbols.append((data[names_offset + name:end].decode(), info >> 4, info & 0xF))
    return symbols


def test_the_entry_point_is_the_only_defined_dynamic_symbol():
    symbols = elf_dynamic_symbols(MODULE_FILE)
    assert [name for name, _, _ in symbols] == [ENTRY_POINT], f"{len(symbols)} symbols: {symbols[:20]}"
    assert symbols == [(ENTRY_POINT, STB_GLOBAL, STT_FUNC)]


def test_nm_lists_the_entry_point_alone():
    # The same table as binutils reads it, for an independent route.
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listing = subprocess.run([nm, "-D", "--defined-only", str(MODULE_FILE)],
                             capture_output=True, text=True, check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == [ENTRY_POINT], listing[:2000]
