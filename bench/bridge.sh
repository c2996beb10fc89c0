#!/usr/bin/env bash
# Measures the host's HTTP bridge against libsoup used directly: small-request latency, download
# throughput (also against the page's intake floor), a chosen file uploaded by handle, and the peak
# memory and command waits of large bodies. A throw-away CA and server certificate
# are made for a local HTTPS server; the host trusts it through --extra-ca. Everything runs inside
# one virtual display and one session bus. Builds nothing; prints figures, never fails on a time.
#
# Usage: bench/bridge.sh [BENCH-BRIDGE-OPTION...]
#   e.g. bench/bridge.sh --samples 300 --batch 10 --upload-mb 0
#   (options: --samples N --batch N --warmup N --download-mb N --download-runs N --upload-mb N
#    --chosen-mb N)
# Env:   MAVOLI_BUILD_DIR (default <repo>/build), BENCH_TIME_LIMIT seconds for the whole run
#        (default 1500), BENCH_KEEP=1 keeps the work folder (logs, host data) and prints its path.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${MAVOLI_BUILD_DIR:-$repo/build}"
host="$build/host/mavoli"
bench="$build/bench/bench-bridge"
bare="$build/bench/bench-bare-webkit"
driver=/usr/bin/WebKitWebDriver

for f in "$host" "$bench" "$bare" "$driver"; do
  if [ ! -x "$f" ]; then
    echo "bridge.sh: $f is missing; build with: cmake --build $build -j2 --target mavoli bench-bridge bench-bare-webkit" >&2
    exit 2
  fi
done
command -v openssl >/dev/null || { echo "bridge.sh: openssl is missing" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "bridge.sh: xdotool is missing (it picks the file in the chooser)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/mavoli-bridge-bench-XXXXXX")"
if [ "${BENCH_KEEP:-0}" = 1 ]; then
  trap 'echo "work folder kept: $work" >&2' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi

# A CA valid for two days and a server certificate for localhost / 127.0.0.1 signed by it.
tls="$work/tls"
mkdir -p "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" -subj "/CN=Mavoli bridge benchmark CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$tls/server.key" -out "$tls/server.csr" -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
  >"$tls/server.ext"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
  -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null

# Not exec: the trap above removes the work folder afterwards. The time limit bounds the whole run,
# including a host that stops answering.
status=0
timeout --kill-after=15 "${BENCH_TIME_LIMIT:-1500}" \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  "$bench" --host "$host" --driver "$driver" --cert "$tls/server.pem" --key "$tls/server.key" \
  --ca "$tls/ca.pem" --work-dir "$work" --bare "$bare" "$@" \
  2> >(grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry' >&2) \
  || status=$?
if [ "$status" -ne 0 ]; then
  echo "bridge.sh: bench-bridge reported a failure (status $status); the end of the host and WebDriver log follows" >&2
  tail -n 40 "$work/webdriver.log" >&2 2>/dev/null || true
fi
exit "$status"
