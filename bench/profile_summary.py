#!/usr/bin/env python3
"""Where a profiled run spends its time: the top symbols of `perf report`
(cpu-clock samples of the named program's own threads, kernel work done on
their behalf included), each with its share of those samples, as one line.

usage: profile_summary.py PERF_DATA COMM [TOP]"""
import re, subprocess, sys

# Kernel routines by what they do for the program.
KERNEL = {
    "clear_page_erms": "zeroing fresh memory",
    "folio_zero_user": "zeroing fresh memory",
    "_copy_to_iter": "copying out of the page cache",
    "copy_page_to_iter": "copying out of the page cache",
    "copy_folio_from_iter_atomic": "copying into the page cache",
    "copy_mc_enhanced_fast_string": "copying out of the page cache",
    "rwsem_spin_on_owner": "threads waiting for the file's lock",
}


def without_brackets(text, opening, closing):
    """text with every balanced opening...closing group taken out."""
    out, depth = [], 0
    for c in text:
        if c == opening:
            depth += 1
        elif c == closing and depth:
            depth -= 1
        elif not depth:
            out.append(c)
    return "".join(out)


def strip_trailing(text, opening, closing):
    """text without the balanced opening...closing group it ends with, if any."""
    if not text.endswith(closing):
        return text
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        depth += {closing: 1, opening: -1}.get(text[i], 0)
        if depth == 0:
            return text[:i]
    return text


def enclosing_function(symbol):
    """The function of ours whose lambda `symbol` runs (a part handed to a thread helper), or None."""
    if not symbol.startswith("std::"):
        return None
    for m in re.finditer(r"::\{lambda", symbol):
        head = strip_trailing(strip_trailing(symbol[:m.start()], "(", ")"), "<", ">")
        name = re.search(r"([\w:~]+)$", head)
        if name and name.group(1).startswith("lb::") and not name.group(1).startswith("lb::platform::"):
            return name.group(1)
    return None


def short_name(symbol):
    """A C++ symbol as a reader wants it: no namespaces of ours, templates, argument lists or lambdas."""
    function = enclosing_function(symbol)
    if function:
        return short_name(function) + " (one of its parts)"
    symbol = re.sub(r"::\{lambda\(.*?\)#\d+\}", "", symbol)
    symbol = without_brackets(without_brackets(symbol, "<", ">"), "(", ")")
    symbol = symbol.replace("::operator", "").replace("[abi:cxx11]", "")
    symbol = re.sub(r"\banonymous namespace::", "", symbol)
    return re.sub(r"^lb::(table::)?", "", symbol)


def summary(report, top):
    shares = []
    for line in report.splitlines():
        m = re.match(r"\s*([\d.]+)%\s+\[([.k])\]\s+(.+?)\s*$", line)
        if not m:
            continue
        symbol = m.group(3).replace("(anonymous namespace)::", "")
        if m.group(2) == "k":
            symbol = f"kernel {symbol}" + (f" ({KERNEL[symbol]})" if symbol in KERNEL else "")
        else:
            symbol = short_name(symbol)
        shares.append((float(m.group(1)), symbol))
    return "; ".join(f"{s:.0f}% {name}" for s, name in shares[:top])


if __name__ == "__main__":
    data, comm = sys.argv[1], sys.argv[2]
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    out = subprocess.run(["perf", "report", "-i", data, "--comms", comm, "--no-children", "--percentage", "relative",
                          "--sort", "sym", "--stdio", "-g", "none"], capture_output=True, text=True).stdout
    print(summary(out, top))
