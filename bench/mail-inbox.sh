#!/usr/bin/env bash
# The mail inbox benchmark: builds the benchmark page (bench/mail-inbox/: the inbox's
# columns in the register table over 20,000 mail items) and runs it in the register
# benchmark's WebKitGTK window inside a virtual display, printing one line per figure:
#   name  median-ms  worst-ms  target
# It never fails on a time; it fails only when the page cannot be built or reports an error.
#
# Usage: bench/mail-inbox.sh   (needs `cmake --build build --target bench-register-window`)
# Env:   BUILD_DIR (default <repo>/build), REGISTER_BENCH_WINDOW (another window binary),
#        BENCH_TIMEOUT_S (whole run, default 600)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
window="${REGISTER_BENCH_WINDOW:-$build/bench/bench-register-window}"
page="$build/bench/mail-inbox-page"
timeout_s="${BENCH_TIMEOUT_S:-600}"

if [ ! -x "$window" ]; then
  echo "mail-inbox.sh: $window is missing; build it with: cmake --build $build --target bench-register-window -j2" >&2
  exit 2
fi
if [ ! -d "$repo/client/node_modules" ]; then
  echo "mail-inbox.sh: run 'npm ci' in client/ first" >&2
  exit 2
fi

echo "mail-inbox.sh: building the page into $page" >&2
(cd "$repo/client" && MAIL_BENCH_OUT="$page" node node_modules/vite/bin/vite.js build --config ../bench/mail-inbox/vite.config.mjs >&2)

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exec timeout --kill-after=10 "$((timeout_s + 30))" \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  "$window" --root "$page" --timeout-s "$timeout_s" \
  2> >(grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' >&2)
