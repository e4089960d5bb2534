#!/usr/bin/env python3
"""Writes the CSV of a proposal of LINES lines for `mkproposal OUT.DBF CSV`:
budgets of 5,000 lines, each line's composition in categories of 200 lines in
order, so that the listing has a category total every 200 lines and about 54
lines a page (1,000,000 lines give some 19,000 pages), where a generated
table (`mkproposal --generate`) has a category total after nearly every line.

usage: category_blocks_csv.py LINES OUT.CSV
"""
import random
import sys

UNITS = ["M2", "M3", "UN", "KG", "M", "H", "VB", "T"]
PER_BUDGET = 5000
PER_CATEGORY = 200


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lines = int(sys.argv[1])
    rnd = random.Random(7)
    with open(sys.argv[2], "w") as out:
        out.write("ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN\n")
        for i in range(lines):
            budget, line = divmod(i, PER_BUDGET)
            line += 1
            number = chr(ord("A") + budget % 26) + "%05d" % (12305 + budget // 26)
            category = 1 + (line - 1) // PER_CATEGORY
            code = "%02d.%03d.%04d" % (category % 100, line % 1000, (line * 7) % 10000)
            code += "-%d" % (sum(int(c) for c in code if c.isdigit()) % 10)
            out.write("%s,%04d,%s,%s,%d.%02d,%d.%02d,25.00,0.00\n" % (
                number, line, code, UNITS[line % 8], rnd.randint(1, 9999), rnd.randint(0, 99),
                rnd.randint(1, 2500), rnd.randint(0, 99)))


if __name__ == "__main__":
    main()
