#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<family>/):
small texts in every mark (none, UTF-8, UTF-16LE/BE, UTF-32LE/BE) and every
line-end style, each behind the few bytes that pick its rule's parameters
and the read buffer size (see fuzz_targets.cpp)."""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
TEXTS = [
    "a\nb\n\nc\n  \nd,e,f\n",
    "Hello, world\nSTRASSE stra\u00dfe\n\n\u017fs \u212ak\n",
    "# head\nx\n#\n\n\U00010428 y\nab\n",
    "",
    "\n\n \n",
    "one line without an end",
]
# CSV records: quoted line breaks, "" escapes, a quote after a field's
# start, the four delimiters, an unclosed quote.
CSV_TEXTS = [
    'id,text\n1,"first\nsecond"\n2,plain\n3,"a\nb\nc"\n4,end\n',
    'a;b\n"say ""hi""\n now";x\n12" pipe;3\n"";""\n',
    'a\tb\n"x\ty\nz"\tw\nq|"r\n"|s\n',
    'h,"head\ner"\n1,"never closed\n2,x\n',
]
MARKS = {
    "plain": (b"", "utf-8"),
    "utf8": (b"\xef\xbb\xbf", "utf-8"),
    "utf16le": (b"\xff\xfe", "utf-16-le"),
    "utf16be": (b"\xfe\xff", "utf-16-be"),
    "utf32le": (b"\xff\xfe\x00\x00", "utf-32-le"),
    "utf32be": (b"\x00\x00\xfe\xff", "utf-32-be"),
}
ENDS = {
    "lf": lambda t: t,
    "crlf": lambda t: t.replace("\n", "\r\n"),
    "mixed": lambda t: "".join(("\r\n" if k % 2 == 0 else "\n") + piece
                               for k, piece in enumerate(t.split("\n")))[len("\r\n"):],
    "nofinal": lambda t: t[:-1] if t.endswith("\n") else t,
}
# The parameter bytes of each family, then the buffer byte (3: four bytes a read).
PREFIXES = {
    "lines": [b"\x01", b"\x02"],
    "string": [b"\x00\x04", b"\x01\x00\x02", b"\x00\x08"],
    "blank": [b""],
    "size": [b"\x07", b"\x14"],
    "parts": [b"\x02", b"\x04"],
    "pattern": [b"\x01", b"\x03", b"\x06"],
    "header": [b"\x00\x01\x00", b"\x03\x0a\x01", b"\x05\x01\x00"],
    # rule, its parameter, delimiter (, ; tab |), header (0: one record)
    "csv": [b"\x00\x01\x00\x01", b"\x01\x14\x01\x00\x00", b"\x02\x02\x02\x01", b"\x03\x01\x03\x00\x01"],
    "compressed": [b"\x00\x01\x00", b"\x03\x0a\x01", b"\x04\x02\x00", b"\x02\x01"],
    # field (odd) or pattern (even), its number, options (bit 0 CSV, 1-2
    # delimiter, 3-4 header records, 5-6 zero: at most 1 + the next byte % 4
    # files); after the buffer byte, the bounds (bits 0-1 open files, bit 2
    # the default pool, else 1 + 97 * bits 3-7 bytes)
    "keys": [b"\x01\x01\x20", b"\x01\x00\x29", b"\x00\x01\x20", b"\x00\x03\x08", b"\x01\x02\x00\x02"],
    # parts, options (bits 0-1 zero: lines, else CSV; 2-3 delimiter; 4-5
    # header records, mod 3); after the buffer byte, the quote window
    # (default, 1, 8 or 64 bytes)
    "shares": [b"\x03\x01", b"\x07\x11", b"\x02\x00", b"\x0b\x05"],
}
# What follows the buffer byte: for compressed input, the format (gzip,
# zstd, xz, bzip2), what is done to the data (none, cut, a byte changed,
# garbage) and where (two bytes); for keys, the bounds (bits 0-1 open
# files, bit 2 the default pool, else 1 + 97 * bits 3-7 bytes); for
# shares, the quote window.
AFTER_BUFFER = {
    "compressed": [bytes([fmt, damage, 0, at]) for damage in range(4) for fmt in range(4) for at in (7, 40)],
    "keys": [bytes([k % 3 + 1 + 8 * (k % 5)]) for k in range(15)],
    "shares": [bytes([k]) for k in range(4)],
}

for family, prefixes in PREFIXES.items():
    folder = os.path.join(ROOT, family)
    os.makedirs(folder, exist_ok=True)
    n = 0
    for t, text in enumerate(CSV_TEXTS if family == "csv" else CSV_TEXTS + TEXTS if family in ("keys", "shares")
                             else TEXTS):
        for mark_name, (mark, codec) in MARKS.items():
            for end_name, end in ENDS.items():
                prefix = prefixes[n % len(prefixes)]
                after = AFTER_BUFFER.get(family, [b""])
                body = mark + end(text).encode(codec)
                with open(os.path.join(folder, f"{t}-{mark_name}-{end_name}"), "wb") as f:
                    f.write(prefix + b"\x03" + after[n % len(after)] + body)
                n += 1
