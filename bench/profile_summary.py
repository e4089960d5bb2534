#!/usr/bin/env python3
"""Where a profiled run spends its time: the top symbols of `perf report`
(cpu-clock samples of the named program's own threads, kernel work done on
their behalf included), each with its share, as one line.

usage: profile_summary.py PERF_DATA COMM [TOP]"""
import re, subprocess, sys

data, comm = sys.argv[1], sys.argv[2]
top = int(sys.argv[3]) if len(sys.argv) > 3 else 6
out = subprocess.run(["perf", "report", "-i", data, "--comms", comm, "--no-children", "--percentage", "relative", "--sort", "sym",
                      "--stdio", "-g", "none"], capture_output=True, text=True).stdout
# Kernel routines by what they do for the program.
KERNEL = {
    "clear_page_erms": "zeroing fresh memory",
    "folio_zero_user": "zeroing fresh memory",
    "_copy_to_iter": "copying out of the page cache",
    "copy_page_to_iter": "copying out of the page cache",
    "copy_folio_from_iter_atomic": "copying into the page cache",
    "copy_mc_enhanced_fast_string": "copying out of the page cache",
}
shares = []
for line in out.splitlines():
    m = re.match(r"\s*([\d.]+)%\s+\[([.k])\]\s+(.+?)\s*$", line)
    if m:
        symbol = re.sub(r"\(anonymous namespace\)::", "", m.group(3))
        symbol = re.sub(r"\[abi:cxx11\]", "", symbol)
        symbol = re.sub(r"^lb::", "", symbol)
        if m.group(2) == "k":
            symbol = f"kernel {symbol}" + (f" ({KERNEL[symbol]})" if symbol in KERNEL else "")
        shares.append((float(m.group(1)), symbol))
print("; ".join(f"{s:.0f}% {name}" for s, name in shares[:top]))
