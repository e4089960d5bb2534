#!/usr/bin/env python3
"""Gives every record of a proposal table with a DESCRICAO field the
description "LINHA <recno>", then writes the step file of the item list's
whole steps (bench/steps/itempanel.steps, with the texts each step waits
for filled in from the table): the list opened on CODE, three moves of the
highlight with the panel, F2 to a composition, a price on CODE's lines
confirmed, and F3.

usage: item_panel_steps.py TABLE NUMBER STEPS_IN STEPS_OUT [CODE] [FIND]
"""
import struct
import sys


def fields_of(f):
    f.seek(0)
    head = f.read(32)
    records, header, length = struct.unpack("<IHH", head[4:12])
    fields, offset = {}, 1
    while True:
        d = f.read(32)
        if not d or d[0] == 0x0D:
            break
        name = d[:11].split(b"\0")[0].decode("ascii")
        fields[name] = (offset, d[16])
        offset += d[16]
    return records, header, length, fields


def main():
    table, number, steps_in, steps_out = sys.argv[1:5]
    code = sys.argv[5] if len(sys.argv) > 5 else "99.999.9999-9"
    find = sys.argv[6] if len(sys.argv) > 6 else "50"
    with open(table, "r+b") as f:
        records, header, length, fields = fields_of(f)
        at, width = fields["DESCRICAO"]
        data = bytearray()
        f.seek(header)
        data = bytearray(f.read(records * length))
        for r in range(records):
            text = ("LINHA %07d" % (r + 1)).encode("ascii").ljust(width)
            data[r * length + at:r * length + at + width] = text
        f.seek(header)
        f.write(data)
    orc_at, orc_w = fields["ORCAMENTO"]
    comp_at, comp_w = fields["COMPOSICAO"]
    rows = []
    for r in range(records):
        rec = data[r * length:(r + 1) * length]
        if rec[0:1] == b"*":
            continue
        rows.append((bytes(rec[orc_at:orc_at + orc_w]), bytes(rec[comp_at:comp_at + comp_w]), r + 1))
    # The list starts at the record the soft seek of CODE finds in compi
    # (composition + budget) and runs on in indice order (budget + composition).
    by_comp = sorted(rows, key=lambda x: (x[1], x[0], x[2]))
    start = next(x for x in by_comp if x[1] >= code.encode("ascii"))[2]
    by_budget = sorted(rows, key=lambda x: (x[0], x[1], x[2]))
    pos = next(i for i, x in enumerate(by_budget) if x[2] == start)
    following = [by_budget[(pos + k) % len(by_budget)][2] for k in range(4)]
    # F2: the first entry of the first composition from FIND, in the list
    # (from its start to the end of the index, then wrapped).
    listed = by_budget[pos:] + by_budget[:pos]
    listed = listed[:4000]
    want = find.encode("ascii")
    best = min((x for x in listed if x[1][:len(want)] >= want), key=lambda x: x[1])
    found = next(x for x in listed if x[1] == best[1])[2]
    digits = find.replace(".", "").replace("-", "")
    subst = {"@NUMBER_HEAD@": number[:5], "@NUMBER_LAST@": number[5:], "@FIRST@": "LINHA %07d" % following[0],
             "@NEXT1@": "LINHA %07d" % following[1], "@NEXT2@": "LINHA %07d" % following[2],
             "@NEXT3@": "LINHA %07d" % following[3], "@FIND@": digits, "@FOUND@": "LINHA %07d" % found,
             "@CODE_HEAD@": code.replace(".", "").replace("-", "")[:-1],
             "@CODE_LAST@": code[-1]}
    text = open(steps_in).read()
    for k, v in subst.items():
        text = text.replace(k, v)
    open(steps_out, "w").write(text)


if __name__ == "__main__":
    main()
