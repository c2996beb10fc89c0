#!/usr/bin/env bash
# Runs the end-to-end suites against an existing build, inside one virtual display and one session
# bus that are torn down afterwards. Builds nothing. Exits non-zero when any test fails.
#
# Usage: tests/e2e/run.sh [TEST_FILE...]      (default: every *.test.mjs here)
# Env:   MAVOLI_BUILD_DIR (default <repo>/build), E2E_TIME_LIMIT seconds for the whole run (default 2400),
#        MAVOLI_E2E_KEEP=1 keeps the temporary data folders.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${MAVOLI_BUILD_DIR:-$repo/build}"

missing=0
for f in "$build/host/mavoli" "$build/tests/e2e/support/fake-sni-watcher" /usr/bin/WebKitWebDriver; do
  if [ ! -x "$f" ]; then
    echo "e2e: $f is missing (build with: cmake --build $build -j2)" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 2

if [ "$#" -gt 0 ]; then
  tests=("$@")
else
  tests=("$here"/*.test.mjs)
fi

cd "$repo"
# Screenshots and logs of this run only.
rm -rf "$build/e2e-artifacts"
# One file at a time: the suites share the display and the bus, and some need to be the only
# copy of the host holding its single-instance name. The outer timeout bounds the whole run.
timeout --kill-after=20 "${E2E_TIME_LIMIT:-2400}" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  dbus-run-session -- \
  node --test --test-concurrency=1 --test-timeout=1200000 --test-reporter=spec "${tests[@]}" \
  2> >(grep --line-buffered -v -e 'Failed to set fd limit' -e 'Activating service name' -e 'Successfully activated service' -e 'SpiRegistry daemon' >&2)
