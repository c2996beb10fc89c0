#!/usr/bin/env bash
# The document viewer in the real window against the local service (its development seed adds a
# 50 MB, 100-page drawing set and a 5,000 × 50 workbook). Prints one line per figure:
#   name  median-ms  worst-ms  target
# and the ratio of the drawing set's first page through the service against the same bytes
# handed straight to a fresh page viewer (the file already local). Never fails on a time.
#
# Usage: bench/viewer.sh   (needs the host and the service built: cmake --build build --target mavoli mavoli-service)
# Env:   MAVOLI_BUILD_DIR (default <repo>/build), VIEWER_BENCH_RUNS (default 3)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
export MAVOLI_BUILD_DIR="${MAVOLI_BUILD_DIR:-$repo/build}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exec timeout --kill-after=10 900 \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  node "$repo/bench/viewer.mjs" \
  2> >(grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' >&2)
