#!/usr/bin/env python3
"""Wall time of a whole process, from the start to its exit, run N times.

usage: process_time.py NAME N COMMAND [ARG...]

Prints "NAME SECONDS" once per run (the format of screen_timer.py's
results); a run that fails ends the measurement with its status."""
import subprocess, sys, time

name, runs, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for _ in range(runs):
    start = time.perf_counter()
    status = subprocess.call(command, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{name}: {command[0]} ended with status {status}")
    print(f"{name} {elapsed:.6f}", flush=True)
