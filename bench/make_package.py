#!/usr/bin/env python3
"""Writes deterministic zip packages for the extraction benchmark.

  make_package.py mixed OUT.zip    about 450 MB: ~2,000 small text files,
                                   ~50 medium half-compressible files and three
                                   large files (random stored, text,
                                   half-compressible), deflated at level 6
  make_package.py single OUT.zip   one deflated entry of 1 GiB
  make_package.py small OUT.zip    20,000 text files of 1-8 KB in 200 folders
  make_package.py tiny OUT.zip     30,000 entries of one line each in 300 folders

The same arguments always give the same bytes.
"""

import random
import sys
import zipfile

MiB = 1 << 20
WORDS = ("package folder entry archive data stream buffer target preset manual "
         "library shared config render window bridge module record value text "
         "alpha beta gamma delta extract install replace verify checksum").split()


def text_block(rng, size):
    """Readable lines of words with numbers, `size` bytes."""
    lines = []
    total = 0
    n = 0
    while total < size:
        line = "%08d %s\n" % (n, " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))))
        lines.append(line)
        total += len(line)
        n += 1
    return "".join(lines).encode()[:size]


def large_text(rng, size):
    # Varied copies of a 4 MiB block, so generation stays fast.
    block = text_block(rng, 4 * MiB)
    out = bytearray()
    i = 0
    while len(out) < size:
        out += b"# part %d\n" % i
        out += block[i % 7 * 1000:]
        i += 1
    return bytes(out[:size])


def half_compressible(rng, size):
    """Alternating 4 KiB runs of random bytes and text."""
    text = text_block(rng, 64 * 1024)
    out = bytearray()
    i = 0
    while len(out) < size:
        out += rng.randbytes(4096)
        start = (i * 4096) % (len(text) - 4096)
        out += text[start:start + 4096]
        i += 1
    return bytes(out[:size])


def write(zf, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = method
    info.external_attr = 0o100644 << 16
    info.create_system = 3
    zf.writestr(info, data, compress_type=method, compresslevel=6)


def mixed(path):
    rng = random.Random(20240601)
    with zipfile.ZipFile(path, "w", allowZip64=True) as zf:
        for i in range(2000):
            write(zf, "demo/docs/%02d/note%04d.txt" % (i % 40, i), text_block(rng, rng.randint(2000, 24000)))
        for i in range(50):
            write(zf, "demo/media/clip%02d.bin" % i, half_compressible(rng, 3 * MiB))
        write(zf, "demo/large/random.bin", rng.randbytes(200 * MiB), zipfile.ZIP_STORED)
        write(zf, "demo/large/text.txt", large_text(rng, 150 * MiB))
        write(zf, "demo/large/mixed.bin", half_compressible(rng, 150 * MiB))


def single(path):
    rng = random.Random(1024)
    data = half_compressible(rng, 1024 * MiB)
    with zipfile.ZipFile(path, "w", allowZip64=True) as zf:
        write(zf, "demo/one.bin", data)


def small(path):
    rng = random.Random(20000)
    with zipfile.ZipFile(path, "w") as zf:
        for i in range(20000):
            write(zf, "demo/small/%03d/file%05d.txt" % (i % 200, i), text_block(rng, rng.randint(1024, 8192)))


def tiny(path):
    rng = random.Random(30000)
    with zipfile.ZipFile(path, "w") as zf:
        for i in range(30000):
            line = "%05d %s\n" % (i, " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 8))))
            write(zf, "demo/tiny/%03d/line%05d.txt" % (i % 300, i), line.encode())


PACKAGES = {"mixed": mixed, "single": single, "small": small, "tiny": tiny}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in PACKAGES:
        sys.exit(__doc__)
    PACKAGES[sys.argv[1]](sys.argv[2])
