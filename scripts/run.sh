#!/usr/bin/env bash
# Runs Mavoli: installs what is missing, builds, starts the local service with demonstration data
# and opens the desktop window on it. Safe to run again; the service's data is kept in .run/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

RUN_DIR="$ROOT/.run"
SERVICE_DIR="$RUN_DIR/service"
PORT="${MAVOLI_PORT:-8443}"
mkdir -p "$SERVICE_DIR"

# Let a mavoli:// link opened on this desktop reach the program.
"$ROOT/packaging/register-desktop.sh" "$ROOT/build/host/mavoli" || echo "[run] desktop registration skipped"

SERVICE_LOG="$RUN_DIR/service.log"
echo "[run] starting the local service (log: $SERVICE_LOG)"
"$ROOT/build/service/mavoli-service" --data-dir "$SERVICE_DIR" --port "$PORT" --seed demo \
  --web-root "$ROOT/client/build" >"$SERVICE_LOG.out" 2>"$SERVICE_LOG" &
SERVICE_PID=$!
trap 'kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  if grep -q "listening on" "$SERVICE_LOG.out" 2>/dev/null; then break; fi
  if ! kill -0 "$SERVICE_PID" 2>/dev/null; then echo "[run] the service failed to start:"; cat "$SERVICE_LOG"; exit 1; fi
  sleep 0.1
done
SERVICE_URL="$(grep -o 'https://[^ ]*' "$SERVICE_LOG.out" | head -1)"
echo "[run] service: $SERVICE_URL  (demo accounts: see service/README.md; password: ${MAVOLI_DEMO_PASSWORD:-Mavoli-Demo-1})"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "[run] no display: run this under a desktop session (or xvfb-run -a dbus-run-session $0)" >&2
  exit 1
fi

"$ROOT/build/host/mavoli" --service-url "$SERVICE_URL" --extra-ca "$SERVICE_DIR/tls/ca.pem" "$@"
