#!/usr/bin/env bash
# The spreadsheet's share of the listing step, as a user sees it: the listing
# (S at the confirmation to the main menu back, the PDF and the spreadsheet
# written and the PDF handed over) timed by screen_timer.py in an 80x25 tmux
# window, with this build and with a build of the program before it wrote
# spreadsheets (BASE), on generated proposals of each size; the median of
# RUNS runs and the peak memory of each (bench/peak_rss.py).
#
#   usage: bench/xlsx_steps.sh BASE_LUMBRAVE [SIZES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=$1
sizes=${2:-10000 100000 1000000}
runs=${3:-3}
timer=${LUMBRAVE_SCREEN_TIMER:-/work/shared/tools/screen_timer.py}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
for opener in xdg-open run-mailcap see; do printf '#!/bin/sh\nexit 0\n' >"$work/bin/$opener"; done
chmod +x "$work/bin/"*
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in $sizes; do
  number=$(printf 'P%05d' $((size / 10000)))
  folder="$work/p$size"
  mkdir -p "$folder"
  build/mkproposal "$folder/D$number.DBF" --generate "$size" --seed 7 --rates 3 >/dev/null
  sed -e "s/@NUMBER@/$number/g" bench/steps/listing.steps >"$work/listing.steps"
  for which in base new; do
    program=$root/build/lumbrave
    [ "$which" = base ] && program=$base
    times=() peaks=()
    for run in $(seq "$runs"); do
      out="$work/out.txt"
      python3 "$timer" --cwd "$folder" --timeout 200 "$work/listing.steps" -- \
        env PATH="$work/bin:$PATH" LUMBRAVE_OPENER="$work/bin/xdg-open" LUMBRAVE_PEAK_FILE="$out.rss" \
        python3 "$root/bench/peak_rss.py" "$program" >"$out"
      times+=("$(awk '/listing_to_menu/ {print $2}' "$out")")
      peaks+=("$(sed 's/PEAK_RSS_KB=\([0-9]*\).*/\1/' "$out.rss")")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
    echo "$size $which listing_to_menu median ${median} s (runs: ${times[*]}) peak_kb ${peaks[*]}" \
      "xlsx $(stat -c %s "$folder"/LISTAGEM_*.XLSX 2>/dev/null || echo none)"
    rm -f "$folder"/LISTAGEM_* "$folder"/relat1.*
  done
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
