#!/usr/bin/env python3
"""Builds the utility code's numbered message tables from resources/str0/*.txt.

Usage: gen_str0.py OUTDIR READER.txt LIBRARY.txt
Each line of a source is `ID<TAB>TEXT`; blank lines and lines starting with
'#' are skipped. A table is "STR0", the entry count, then per entry (sorted
by id) the id, the text's byte offset and its length in UTF-16 units, all
32-bit little-endian, then the texts in UTF-16LE without terminators.
Outputs, in OUTDIR:
  str0_reader.bin, str0_library.bin   the two tables
  str0_tables.rc                       RCDATA resources naming them
  str0_tables.inc                      the same bytes as C arrays
"""
import os
import struct
import sys


def read(src):
    rows = {}
    with open(src, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            if '\t' not in line:
                sys.exit('%s:%d: expected ID<TAB>TEXT' % (src, n))
            ident, text = line.split('\t', 1)
            rows[int(ident)] = text
    return sorted(rows.items())


def table(rows):
    head = b'STR0' + struct.pack('<I', len(rows))
    offset = len(head) + 12 * len(rows)
    entries, texts = b'', b''
    for ident, text in rows:
        data = text.encode('utf-16-le')
        entries += struct.pack('<III', ident, offset + len(texts), len(data) // 2)
        texts += data
    return head + entries + texts


def write_if_changed(path, data):
    old = open(path, 'rb').read() if os.path.exists(path) else None
    if old != data:
        with open(path, 'wb') as f:
            f.write(data)


def main():
    outdir, reader, library = sys.argv[1:4]
    os.makedirs(outdir, exist_ok=True)
    tables = (('STSRMGR_STRINGS', 'str0_reader', table(read(reader))),
              ('TARVELON_STRINGS_ENGLISH', 'str0_library', table(read(library))))
    rc, inc = '', ''
    for name, stem, data in tables:
        path = os.path.join(os.path.abspath(outdir), stem + '.bin')
        write_if_changed(path, data)
        rc += '%s RCDATA "%s"\n' % (name, path.replace('\\', '/'))
        inc += 'inline constexpr unsigned char k_%s[] = {%s};\n' % (
            stem, ','.join(str(b) for b in data))
    write_if_changed(os.path.join(outdir, 'str0_tables.rc'), rc.encode())
    write_if_changed(os.path.join(outdir, 'str0_tables.inc'), inc.encode())


if __name__ == '__main__':
    main()
