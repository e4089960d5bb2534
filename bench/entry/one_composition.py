#!/usr/bin/env python3
"""Gives COUNT records of a proposal table, spread evenly over the file, one
composition code (default 50 records, code 99.999.9999-9), so that a price
confirmed for it reaches COUNT lines. Writes the table in place.

usage: one_composition.py TABLE [COUNT] [CODE]
"""
import struct
import sys


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    code = (sys.argv[3] if len(sys.argv) > 3 else "99.999.9999-9").encode("ascii")
    with open(path, "r+b") as f:
        head = f.read(32)
        records, header, length = struct.unpack("<IHH", head[4:12])
        offset, at = 1, None
        f.seek(32)
        while True:
            d = f.read(32)
            if not d or d[0] == 0x0D:
                break
            name = d[:11].split(b"\0")[0].decode("ascii")
            if name == "COMPOSICAO":
                at = offset
                if d[16] != len(code):
                    sys.exit("COMPOSICAO is %d wide, the code %d" % (d[16], len(code)))
            offset += d[16]
        if at is None:
            sys.exit("no COMPOSICAO field")
        step = max(records // count, 1)
        for i in range(count):
            recno = 1 + i * step
            f.seek(header + (recno - 1) * length)
            if f.read(1) == b"*":  # a deleted record would not be listed: take the next one
                recno += 1
            f.seek(header + (recno - 1) * length + at)
            f.write(code)


if __name__ == "__main__":
    main()
