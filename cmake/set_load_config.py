#!/usr/bin/env python3
"""Records the program's load configuration (the `_load_config_used` record)
in its PE data directory, entry 10, which the system's loader reads. Debian's
mingw-w64 linker fills in that entry for no symbol of ours (it knows only
the thread-local storage record), so this is done once after linking.

  set_load_config.py EXE NM
"""
import struct
import subprocess
import sys

LOAD_CONFIG_ENTRY = 10


def main():
    exe, nm = sys.argv[1], sys.argv[2]
    symbols = subprocess.run([nm, exe], check=True, capture_output=True, text=True).stdout
    address = None
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == "_load_config_used":
            address = int(fields[0], 16)
    if address is None:
        sys.exit("set_load_config: %s holds no _load_config_used" % exe)
    with open(exe, "r+b") as f:
        image = bytearray(f.read())
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        if image[pe:pe + 4] != b"PE\0\0":
            sys.exit("set_load_config: %s is not a PE image" % exe)
        optional = pe + 24
        if struct.unpack_from("<H", image, optional)[0] != 0x20B:
            sys.exit("set_load_config: %s is not a 64-bit image" % exe)
        image_base = struct.unpack_from("<Q", image, optional + 24)[0]
        entries = struct.unpack_from("<I", image, optional + 108)[0]
        if entries <= LOAD_CONFIG_ENTRY:
            sys.exit("set_load_config: the data directory has no load configuration entry")
        rva = address - image_base
        # The record's size is its own first field.
        size = file_size_field(image, pe, rva)
        struct.pack_into("<II", image, optional + 112 + 8 * LOAD_CONFIG_ENTRY, rva, size)
        f.seek(0)
        f.write(image)


def file_size_field(image, pe, rva):
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    table = pe + 24 + struct.unpack_from("<H", image, pe + 20)[0]
    for i in range(sections):
        header = table + 40 * i
        virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
            "<IIII", image, header + 8)
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            return struct.unpack_from("<I", image, raw_offset + rva - virtual_address)[0]
    sys.exit("set_load_config: _load_config_used lies in no section")


if __name__ == "__main__":
    main()
