#!/usr/bin/env bash
# Times the host's start-up against a bare WebKitGTK window, all runs inside one virtual display
# and one session bus. Prints figures and ratios; it never fails on a time.
#
# Usage: bench/startup.sh [RUNS [DRIVER-OPTION...]]   (RUNS default 7; needs `cmake --build build` first)
#   e.g. bench/startup.sh 7 --host-marker 'started=[hooks.client]' times another stderr line instead
# Env:   BUILD_DIR (default <repo>/build), BENCH_TIMEOUT_MS (per-launch bound, default 15000)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
runs="${1:-7}"
shift $(( $# > 0 ? 1 : 0 ))
host="$build/host/mavoli"
bare="$build/bench/bench-bare-webkit"
driver="$build/bench/bench-startup"

for f in "$host" "$bare" "$driver"; do
  if [ ! -x "$f" ]; then
    echo "startup.sh: $f is missing; build it with: cmake --build $build -j2" >&2
    exit 2
  fi
done

# The whole benchmark is bounded so a hung launch cannot hold a CI job.
exec timeout --kill-after=10 900 \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  "$driver" --host "$host" --bare "$bare" --runs "$runs" --timeout-ms "${BENCH_TIMEOUT_MS:-15000}" "$@" \
  2> >(grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' >&2)
