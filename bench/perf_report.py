#!/usr/bin/env python3
"""Writes docs/PERFORMANCE.md (on stdout) from the results folder that scripts/perf fills.

usage: perf_report.py RESULTS "SIZE SIZE ..." """
import fnmatch, glob, json, os, re, statistics, sys

# Whole steps: name -> (what is timed, goal at 1 million lines or for the step)
STEPS = [
    ("menu_move", "main menu: Down to the next prompt's message on screen", None),
    ("entry_number_to_first_equivalence", "price entry: last character of the proposal number to the first equivalence prompt", 0.15),
    ("entry_rewrite_and_indexes", "price entry: Enter on the last equivalence to the composition prompt (BDIN rewrite, compi and indice built)", 0.15),
    ("entry_composition_to_list", "price entry: the composition's last digit typed (the field ends by itself) to the item list", 0.05),
    ("entry_propagation", "price entry: S at \"DADOS OK(S/N)?\" to the list back (the price written to the composition's 50 lines)", 0.01),
    ("listingdoc_to_menu", "listing with LUMBRAVE_DOCUMENT=DOC: S at \"Imprime <S> p/continuar...\" to the main menu back (relat1.DOC written and handed over, no PDF)", 0.35),
    ("listing_to_menu", "listing: S at \"Imprime <S> p/continuar...\" to the main menu back (relat1.DOC written, its PDF written and handed over)", 1.0),
    ("preview_number_to_totals", "preview: last character of the proposal number to the totals", 0.2),
]
HELP_STEPS = [
    ("help_open", "F1 on the main menu to the help panel, AJUDA.TXT of {size}", 1.0),
    ("help_close", "Esc in the help panel to the menu back", None),
]
# The item list with its description panel, at the largest size only.
PANEL_STEPS = [
    ("itempanel_first_rewrite_with_copy", "Enter on the last equivalence to the composition prompt, the first time (the agency's original copied while the indexes are built, then the rewrite)", 0.15),
    ("itempanel_move_1", "Down in the item list to the panel showing the next line", 0.01),
    ("itempanel_move_2", "the same, the second line", 0.01),
    ("itempanel_move_3", "the same, the third line", 0.01),
    ("itempanel_find", "F2, a code typed, Enter to the panel showing the first line of its composition", 0.05),
    ("itempanel_price_50_lines", "S at \"DADOS OK(S/N)?\" to \"F3 desfaz\" on row 20 (the price written to 50 lines)", 0.01),
    ("itempanel_undo_50_lines", "F3 to \"de volta em 50 linhas\" (the 50 lines' prices back, made durable)", 0.02),
]
SCENARIO_OF = {"menu": "start, one menu move, leave", "entry": "price entry (rewrite, indexes, one propagation)",
               "listing": "listing of every line and its PDF", "listingdoc": "listing of every line, no PDF",
               "preview": "preview", "help": "help viewer"}


# The floor of each whole step at the largest size: what it must read and
# write, and how many keys it sorts. Files are "scenario:name" of the files
# the scenario left (files-SCENARIO-SIZE.txt), "table" the proposal table,
# "dbfindex" the index the tool wrote. Keys are in tables' lines (1 = one
# index of every line). A step with nothing of this is at the tool's floor.
FLOORS = [
    ("entry_number_to_first_equivalence", ["table"], [], 0, "open",
     "the table read into fresh memory and checked, the groups collected"),
    ("entry_rewrite_and_indexes", [], ["table", "entry:compi.ntx", "entry:indice.ntx"], 2, "rewrite",
     "BDIN written on every line, both index files written, their keys sorted"),
    ("entry_composition_to_list", [], [], 0, None, ""),
    ("entry_propagation", [], [], 0, None, ""),
    ("listingdoc_to_menu", [], ["listingdoc:relat1.DOC"], 0, "listing", "relat1.DOC written"),
    ("listing_to_menu", [], ["listing:relat1.DOC", "listing:LISTAGEM_*.PDF"], 0, "listingpdf",
     "relat1.DOC and its PDF written (profile at 100 thousand lines)"),
    ("preview_number_to_totals", ["table"], ["preview:indice.ntx"], 1, "preview",
     "the table read, the index written, its keys sorted"),
]
DBFINDEX = ("dbfindex", ["table"], ["dbfindex"], 1, "dbfindex", "the table read, the index written, its keys sorted")


def steal_text(machine):
    """The share of the cores' time the host of the virtual machine took for others during the run."""
    try:
        s0, t0 = (int(x) for x in machine["cpu_start"].split())
        s1, t1 = (int(x) for x in machine["cpu_end"].split())
    except (KeyError, ValueError):
        return ""
    if t1 <= t0:
        return ""
    return (f"; the host of this virtual machine took {100 * (s1 - s0) / (t1 - t0):.1f}% of the cores' time for "
            "others during the run (steal time), which slows the threaded steps most")


def read(path, default=""):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return default


def step_times(results, scenario, size):
    """{step: [seconds per run]} of one scenario at one size."""
    times = {}
    for path in sorted(glob.glob(f"{results}/steps-{scenario}-{size}-*.txt")):
        if os.path.getsize(path + ".err") if os.path.exists(path + ".err") else 0:
            continue
        for line in read(path).splitlines():
            name, _, seconds = line.partition(" ")
            if seconds:
                times.setdefault(name, []).append(float(seconds))
    return times


def process_times(results, name, size):
    """Seconds per run of a whole process timed by process_time.py."""
    times = []
    for line in read(f"{results}/process-{name}-{size}.txt").splitlines():
        _, _, seconds = line.partition(" ")
        if seconds:
            times.append(float(seconds))
    return times


def peak_kb(results, scenario, size):
    peaks = []
    for path in glob.glob(f"{results}/steps-{scenario}-{size}-*.txt.rss"):
        m = re.search(r"PEAK_RSS_KB=(\d+)", read(path))
        if m:
            peaks.append(int(m.group(1)))
    return max(peaks) if peaks else None


def seconds_text(values):
    if not values:
        return "not measured"
    ms = lambda v: f"{v * 1000:.0f}"
    text = f"{ms(statistics.median(values))} ms"
    return text if len(values) < 2 else f"{text} ({ms(min(values))}-{ms(max(values))})"


def floor_rates(results):
    """{("read"|"write", bytes): bytes per second, ("sort", keys): seconds} from floor.json."""
    data = json.loads(read(f"{results}/floor.json", "{}") or "{}")
    rates = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name, _, arg = b["name"].partition("/")
        arg = int(arg.split("/")[0]) if arg else 0
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        if name == "BM_PageCacheRead":
            rates[("read", arg)] = b["bytes_per_second"]
        elif name == "BM_PageCacheWrite":
            rates[("write", arg)] = b["bytes_per_second"]
        elif name in ("BM_BareSort", "BM_BareRadixSort"):
            seconds = b["real_time"] * scale
            rates[("sort", arg)] = min(seconds, rates.get(("sort", arg), seconds))
    return rates


def rate_for(rates, kind, size):
    """The throughput measured for the size nearest to `size`."""
    known = [(abs(k[1] - size), v) for k, v in rates.items() if k[0] == kind]
    return min(known)[1] if known else None


def files_of(results, scenario, size):
    out = {}
    for line in read(f"{results}/files-{scenario}-{size}.txt").splitlines():
        name, _, n = line.rpartition(" ")
        if n.isdigit():
            out[os.path.basename(name)] = int(n)
    return out


def step_floor(results, size, rates, reads, writes, keys):
    """(seconds, bytes read, bytes written) of a step's floor, or None when a part was not measured."""
    table = int(read(f"{results}/table-{size}.bytes", "0") or 0)

    def size_of(what):
        if what == "table":
            return table
        if what == "dbfindex":
            return int(read(f"{results}/dbfindex-{size}.bytes", "0") or 0)
        scenario, _, name = what.partition(":")
        return sum(n for file, n in files_of(results, scenario, size).items() if fnmatch.fnmatchcase(file, name))

    def at_rate(kind, names):
        """(seconds, bytes) of the files `names` read or written at the measured rate; None when unmeasured."""
        seconds, total = 0.0, 0
        for what in names:
            n = size_of(what)
            rate = rate_for(rates, kind, n)
            if not n or not rate:
                return None
            seconds += n / rate
            total += n
        return seconds, total

    reading, writing = at_rate("read", reads), at_rate("write", writes)
    if reading is None or writing is None:
        return None
    seconds, read_bytes, written = reading[0] + writing[0], reading[1], writing[1]
    if keys:
        sort = rates.get(("sort", size))
        if sort is None:
            return None
        seconds += keys * sort
    return seconds, read_bytes, written


def human(n):
    return f"{n / 1e3:g} thousand" if n < 1e6 else f"{n / 1e6:g} million"


def write_floors(w, results, sizes):
    size = max(sizes)
    rates = floor_rates(results)
    if not rates:
        return
    mb = lambda n: f"{n / 1e6:.0f} MB"
    w(f"## Each step against the floor this machine sets ({human(size)} lines)\n")
    read_rate = rate_for(rates, "read", int(read(f"{results}/table-{size}.bytes", "0") or 0))
    write_rates = sorted((k[1], v) for k, v in rates.items() if k[0] == "write")
    sort = rates.get(("sort", size))
    w("Measured by `scripts/perf` on the same run (`bench/floor_bench`, one core): a plain read of a file of "
      "the table's size from the page cache, a plain write of a new file of each written file's size into the page cache "
      "(both in 1 MiB blocks through one buffer, no sync), and a bare sort of as many 64-bit keys as the table has lines "
      "(the faster of the standard sort and an eight-pass radix sort). A step's floor is the bytes it must read and write "
      "at those rates plus its sorts; the figure is the whole step's median above. Where a step is more than 3 times its "
      "floor, the profile of its in-process benchmark (`perf record`, cpu-clock, the top symbols) says where the rest goes.\n")
    parts = []
    if read_rate:
        parts.append(f"read {read_rate / 1e9:.1f} GB/s")
    if write_rates:
        parts.append("write " + ", ".join(f"{v / 1e9:.1f} GB/s ({mb(n)})" for n, v in write_rates))
    if sort:
        parts.append(f"bare sort of {human(size)} keys {sort * 1000:.1f} ms")
    w("Floors measured: " + "; ".join(parts) + ".\n")
    w("| Step | Reads, writes, sorts | Floor | Figure | Multiple of the floor | Where the rest goes |")
    w("|---|---|---|---|---|---|")
    whats = {name: what for name, what, _ in STEPS}
    rows = [(whats[f[0]],) + f[1:] + (step_times(results, f[0].split("_")[0], size).get(f[0], []),) for f in FLOORS]
    dbfindex_times = process_times(results, "dbfindex", size)
    rows.append(("`build/dbfindex TABLE COMPOSICAO OUT`, the whole process",) + DBFINDEX[1:] + (dbfindex_times,))
    for what, reads, writes, keys, profile, needs, times in rows:
        figure = statistics.median(times) if times else None
        figure_text = seconds_text(times)
        if not reads and not writes and not keys:
            w(f"| {what} | nothing in bulk | under 1 ms | {figure_text} | at the measuring tool's floor | |")
            continue
        floor = step_floor(results, size, rates, reads, writes, keys)
        if floor is None:
            w(f"| {what} | {needs} | not measured | {figure_text} | | |")
            continue
        seconds, r, wr = floor
        amounts = ", ".join(x for x in (f"reads {mb(r)}" if r else "", f"writes {mb(wr)}" if wr else "",
                                        f"sorts {keys} x {human(size)} keys" if keys else "") if x)
        multiple = figure / seconds if figure else None
        rest = ""
        if multiple and multiple > 3:
            rest = read(f"{results}/profile-{profile}.txt").strip() or "not profiled"
        w(f"| {what} | {needs}: {amounts} | {seconds * 1000:.1f} ms | {figure_text} | "
          f"{f'{multiple:.1f} x' if multiple else ''} | {rest} |")
    w("")


def bench_value(results, bench, name, key):
    """A field of one benchmark of BENCH_bench.json, or None."""
    data = json.loads(read(f"{results}/{bench}.json", "{}") or "{}")
    for b in data.get("benchmarks", []):
        if b.get("name") == name and key in b:
            return b[key]
    return None


def write_pdf_side_by_side(w, results, sizes):
    """The listing with its PDF and the PDF alone, for both table shapes, beside texttopdf and the floor."""
    w("## The listing's PDF\n")
    w("Whole steps (the listing, S to the menu back, with and without the PDF) for the generated tables above "
      "(a category total after nearly every line: some 70 pages a thousand lines) and for tables of budgets of "
      "5,000 lines in categories of 200 (`bench/category_blocks_csv.py`: some 19 pages a thousand lines); then the "
      "PDF alone of the same print file, `build/printpdf` as a whole process (`bench/process_time.py`: the "
      "print file read twice, the pages laid out and deflated on the kept threads, the PDF synced and renamed), "
      "beside `texttopdf` of cups-filters on the same file when it is installed (which embeds no font and wraps "
      "rows at 80 columns). The floor of the PDF alone: its bytes written at the page-cache write rate, plus the "
      "print file's bytes (what the content streams hold) at `BM_PageContentAndDeflate`'s one-core rate times "
      "the cores the writer uses (at most 8).\n")
    cores = min(8, int(dict(line.split("=", 1) for line in read(f"{results}/machine.txt").splitlines()
                             if "=" in line).get("cores", "8") or 8))
    deflate_rate = bench_value(results, "pdf_bench", "BM_PageContentAndDeflate", "bytes_per_second")
    rates = floor_rates(results)
    w("| Table, lines | PDF size | listing with the PDF | listing without it | PDF added | PDF alone | floor of the PDF alone | texttopdf | texttopdf / PDF alone | peak memory with the PDF |")
    w("|---|---|---|---|---|---|---|---|---|---|")
    for shape, prefix in (("generated", ""), ("categories of 200", "blocks")):
        for size in sizes:
            label = f"{prefix}{size}"
            with_pdf = step_times(results, "listing", label).get("listing_to_menu", [])
            without = step_times(results, "listingdoc", label).get("listingdoc_to_menu", [])
            added = (f"{(statistics.median(with_pdf) - statistics.median(without)) * 1000:.0f} ms"
                     if with_pdf and without else "")
            alone = process_times(results, "printpdf", label)
            peer = process_times(results, "texttopdf", label)
            ratio = f"{statistics.median(peer) / statistics.median(alone):.0f} x" if alone and peer else ""
            pdf_bytes = int(read(f"{results}/printpdf-{label}.bytes", "0") or 0)
            print_bytes = int(read(f"{results}/print-{label}.bytes", "0") or 0)
            floor = ""
            if pdf_bytes and print_bytes and deflate_rate and rates:
                write = rate_for(rates, "write", pdf_bytes)
                if write:
                    seconds = pdf_bytes / write + print_bytes / (deflate_rate * cores)
                    times = f" ({statistics.median(alone) / seconds:.1f} x)" if alone else ""
                    floor = f"{seconds * 1000:.0f} ms{times}"
            kb = peak_kb(results, "listing", label)
            table = int(read(f"{results}/table-{label}.bytes", "0") or 0)
            peak = f"{kb / 1024:.1f} MiB ({kb * 1024 / table:.2f} x table)" if kb and table else ""
            w(f"| {shape}, {human(size)} | {pdf_bytes / 1e6:.1f} MB | {seconds_text(with_pdf)} | {seconds_text(without)} | "
              f"{added} | {seconds_text(alone)} | {floor} | {seconds_text(peer)} | {ratio} | {peak} |")
    w("\nGoals: at 1 million lines the listing with its PDF at most 1.0 s (generated) and 0.6 s (categories of "
      "200); at 10 thousand the PDF adds at most 20 ms; the PDF alone within 3 times its floor; texttopdf at least "
      "10 times slower at 1 million lines; peak memory at most 1.4 x the table.\n")


def main():
    results, sizes = sys.argv[1], [int(s) for s in sys.argv[2].split()]
    machine = dict(line.split("=", 1) for line in read(f"{results}/machine.txt").splitlines() if "=" in line)
    out = []
    w = out.append
    w("# lumbrave: measured performance\n")
    w("Written by `scripts/perf`; run it again to measure anew. Two kinds of figures:\n")
    w("- **Whole steps in the real program**: `build/lumbrave` (Release) in an 80x25 tmux window, "
      "TERM xterm-256color, driven by `screen_timer.py`, which sends the keys and polls the screen "
      "every 2 ms; a figure is the time from the key to the text on screen, the median of "
      f"{machine.get('runs', 'several')} runs with the fastest and the slowest in brackets. Tables generated by `build/mkproposal --generate N "
      "--rates 3` (several budgets, three agency rates, about one line in two hundred deleted; "
      "`bench/entry/one_composition.py` then gives one composition 50 lines). The document opener is replaced by a program that returns at once.")
    w("- **In-process benchmarks**: Google Benchmark programs of `bench/`, Release, pinned to eight cores (the parts "
      "an index build runs at once); the time is the wall time, CPU the calling thread's.\n")
    w("## Machine\n")
    mem = int(machine.get("memory_kb", "0") or 0)
    w(f"- CPU: {machine.get('cpu', '?')}, {machine.get('cores', '?')} cores available")
    w(f"- memory: {mem / 1024 / 1024:.0f} GiB; {machine.get('kernel', '?')}; file system of the tables: "
      f"{machine.get('filesystem', '?')}")
    w(f"- compiler: {machine.get('compiler', '?')}")
    w(f"- measured {machine.get('date', '?')}, commit {machine.get('commit', '?')}; the machine is shared with "
      "other builds, so whole steps vary from run to run; load average (1, 5, 15 minutes) "
      f"{machine.get('load_start', '?')} at the start, {machine.get('load_end', '?')} at the end{steal_text(machine)}\n")

    w("## Whole steps in the real program\n")
    m = re.search(r"runs (\d+)\s+min ([\d.]+) ms\s+median ([\d.]+) ms\s+max ([\d.]+) ms",
                  read(f"{results}/startup.txt"))
    if m:
        w(f"Start-up to the first full frame, in a pseudo-terminal (`bench/startup_time.py`, {m.group(1)} runs, "
          f"in an empty folder): median {m.group(3)} ms, min {m.group(2)} ms, max {m.group(4)} ms.\n")
    w("| Step | " + " | ".join(human(s) + " lines" for s in sizes) + " | Goal at 1 million lines |")
    w("|---|" + "---|" * len(sizes) + "---|")
    for name, what, goal in STEPS:
        scenario = name.split("_")[0]
        cells = [seconds_text(step_times(results, scenario, s).get(name, [])) for s in sizes]
        goal_text = f"< {goal * 1000:g} ms" if goal else ""
        w(f"| {what} | " + " | ".join(cells) + f" | {goal_text} |")
    cells = [seconds_text(process_times(results, "dbfindex", s)) for s in sizes]
    w("| `build/dbfindex TABLE COMPOSICAO OUT`: the whole process, start to exit (`bench/process_time.py`, 10 runs) | "
      + " | ".join(cells) + " | < 100 ms |")
    w("\n\"not measured\": the step did not reach its screen (an operation not built, or a wait that timed out). "
      "The measuring tool's own floor is some 5-15 ms, by the machine's load: the main menu move, which costs the program a few "
      "microseconds (render_bench), is timed at that much.\n")
    help_bytes = int(read(f"{results}/help.bytes", "0") or 0)
    help_times = step_times(results, "help", "help")
    w("| Help step | Time | Goal |")
    w("|---|---|---|")
    for name, what, goal in HELP_STEPS:
        goal_text = f"< {goal * 1000:g} ms" if goal else ""
        w(f"| {what.format(size=f'{help_bytes / 1e6:.0f} MB')} | {seconds_text(help_times.get(name, []))} | {goal_text} |")
    w("")
    panel = step_times(results, "itempanel", max(sizes))
    if panel:
        w(f"The item list of a proposal with a description field ({human(max(sizes))} lines, every line described; "
          "`bench/steps/itempanel.steps` with the texts `bench/entry/item_panel_steps.py` fills in):\n")
        w("| Step | Time | Goal |")
        w("|---|---|---|")
        for name, what, goal in PANEL_STEPS:
            w(f"| {what} | {seconds_text(panel.get(name, []))} | < {goal * 1000:g} ms |")
        w("")

    write_floors(w, results, sizes)
    write_pdf_side_by_side(w, results, sizes)

    w("## Peak memory of the real program\n")
    w("Peak resident set of the whole run (`bench/peak_rss.py`, getrusage of the finished program), "
      "against the size of the proposal table. The figure is the larger of the program's own peak and that of the "
      "wrapper's copy of itself before it starts the program (some 14 MiB of Python): the small tables show the latter.\n")
    w("| Run | " + " | ".join(human(s) + " lines" for s in sizes) + " | Goal at 1 million lines |")
    w("|---|" + "---|" * len(sizes) + "---|")
    table_bytes = {s: int(read(f"{results}/table-{s}.bytes", "0") or 0) for s in sizes}
    w("| table size | " + " | ".join(f"{table_bytes[s] / 2**20:.1f} MiB" for s in sizes) + " | |")
    for scenario in ("menu", "entry", "listingdoc", "listing", "preview"):
        cells = []
        for s in sizes:
            kb = peak_kb(results, scenario, s)
            if kb is None:
                cells.append("not measured")
            else:
                ratio = kb * 1024 / table_bytes[s] if table_bytes[s] else 0
                cells.append(f"{kb / 1024:.1f} MiB ({ratio:.2f} x table)")
        goal = "" if scenario == "menu" else "<= 1.4 x table"
        w(f"| {SCENARIO_OF[scenario]} | " + " | ".join(cells) + f" | {goal} |")
    kb = peak_kb(results, "help", "help")
    if kb is not None:
        w(f"\nHelp viewer with the {help_bytes / 1e6:.0f} MB help text: peak {kb / 1024:.1f} MiB.")

    w("\n## In-process benchmarks (eight cores)\n")
    for path in sorted(glob.glob(f"{results}/*_bench.json")):
        data = json.loads(read(path, "{}") or "{}")
        w(f"### {os.path.basename(path)[:-5]}\n")
        w("| Benchmark | Time | Rate | Counters |")
        w("|---|---|---|---|")
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            if b.get("error_occurred"):
                w(f"| {b['name']} | error: {b.get('error_message', '')} | | |")
                continue
            unit = b.get("time_unit", "ns")
            rate = f"{b['items_per_second'] / 1e6:.2f} M/s" if "items_per_second" in b else ""
            skip = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
                    "items_per_second", "bytes_per_second", "label"}
            counters = ", ".join(f"{k} {v:.2f}" for k, v in b.items() if k not in skip and isinstance(v, (int, float)))
            w(f"| {b['name']} | {b['real_time']:.3g} {unit} | {rate} | {counters} |")
        w("")
        if os.path.basename(path) == "render_bench.json":
            w(RENDER_NOTE)
    print("\n".join(out))


# A comparison measured by hand once, kept when the file is written anew.
RENDER_NOTE = """### Screen cells as characters (render_bench, before and after)

Measured by hand when a cell went from a code page 437 byte to a character (four-byte cells): both builds side by side on one core (`taskset -c 3`), the median of 5 repetitions, three rounds. BM_FullFrame: 33.3-34.2 µs before, 32.9-33.5 µs after; BM_HighlightMove/0: 1.73 µs before, 1.76-1.77 µs after; BM_HighlightMove/1: 2.33-2.38 µs before, 2.33-2.35 µs after. The bytes sent are the same (5605, 42 and 86). The same as before, within the noise.
"""


if __name__ == "__main__":
    main()
