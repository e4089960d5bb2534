#!/usr/bin/env python3
"""Runs a program in this terminal and, when it has ended, shows its peak resident memory.

usage: [LUMBRAVE_PEAK_FILE=FILE] peak_rss.py COMMAND [ARG...]

After the program ends, prints "PEAK_RSS_KB=<kilobytes> EXIT=<status>" on the terminal (and
into FILE when given) and stays a few seconds, so that a screen reader (screen_timer.py) can
wait for the line."""
import os, resource, subprocess, sys, time

status = subprocess.call(sys.argv[1:])
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
line = f"PEAK_RSS_KB={peak} EXIT={status}"
if os.environ.get("LUMBRAVE_PEAK_FILE"):
    with open(os.environ["LUMBRAVE_PEAK_FILE"], "w") as f:
        f.write(line + "\n")
print("\r\n" + line, flush=True)
time.sleep(5)
