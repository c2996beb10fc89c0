#!/usr/bin/env bash
# Stores files chosen in the host's file chooser in the local service through the real host: a
# multipart upload of a 5 GiB sparse file (100 MiB parts, each a byte range read from disk by the
# host) and a 450 MB file in one request, with the host's and the web process's memory and the
# throughput. Starts its own service (fresh data folder, demo data, a storage limit large enough)
# and host, inside one virtual display and one session bus. Builds nothing; prints figures, never
# fails on a time.
#
# Usage: bench/storage.sh [--multipart-gib N] [--single-mb N]   (0 skips that upload)
# Env:   MAVOLI_BUILD_DIR (default <repo>/build), BENCH_TIME_LIMIT seconds (default 2400),
#        BENCH_KEEP=1 keeps the work folder (service and WebDriver logs) and prints its path.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAVOLI_BUILD_DIR:-$repo/build}"
host="$build/host/mavoli"
service="$build/service/mavoli-service"
bench="$build/bench/bench-storage"
driver=/usr/bin/WebKitWebDriver
email=daniel.nguyen@harbourside.example
password=Bench-Storage-1

for f in "$host" "$service" "$bench" "$driver"; do
  if [ ! -x "$f" ]; then
    echo "storage.sh: $f is missing; build with: cmake --build $build -j2 --target mavoli mavoli-service bench-storage" >&2
    exit 2
  fi
done
command -v xdotool >/dev/null || { echo "storage.sh: xdotool is missing (it picks the file in the chooser)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/mavoli-storage-bench-XXXXXX")"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

"$service" --data-dir "$work/service" --port 0 --seed demo --demo-password "$password" --fast-password-hashing \
  --storage-limit-mib 65536 >"$work/service.log" 2>&1 &
service_pid=$!
url=""
for _ in $(seq 1 200); do
  url="$(grep -o -m1 'listening on https://localhost:[0-9]*' "$work/service.log" | sed 's/^listening on //' || true)"
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "storage.sh: the service did not start; its log follows" >&2
  tail -n 40 "$work/service.log" >&2
  exit 1
fi

status=0
timeout --kill-after=15 "${BENCH_TIME_LIMIT:-2400}" \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  "$bench" --host "$host" --driver "$driver" --service "$url" --ca "$work/service/tls/ca.pem" \
  --work-dir "$work/bench" --email "$email" --password "$password" "$@" \
  2> >(grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' >&2) \
  || status=$?
if [ "$status" -ne 0 ]; then
  echo "storage.sh: bench-storage reported a failure (status $status); the end of the service and WebDriver logs follows" >&2
  tail -n 20 "$work/service.log" >&2 || true
  tail -n 40 "$work/bench/webdriver.log" >&2 2>/dev/null || true
fi
exit "$status"
