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
echo "[run] service: $SERVICE_URL"

# The demonstration accounts as the service lists them (addresses, names and roles; never passwords).
print_demonstration_accounts() {
  local answer
  answer="$(curl --silent --show-error --max-time 5 --cacert "$SERVICE_DIR/tls/ca.pem" \
    "$SERVICE_URL/api/auth/demonstration" 2>/dev/null)" || return 1
  printf '%s' "$answer" | node -e '
    let text = "";
    process.stdin.on("data", (chunk) => (text += chunk));
    process.stdin.on("end", () => {
      const answer = JSON.parse(text);
      if (answer.demonstration !== true || !Array.isArray(answer.accounts) || answer.accounts.length === 0) process.exit(1);
      for (const account of answer.accounts)
        console.log(`[run]   ${account.email}  ${account.name ?? ""}${account.role ? " (" + account.role + ")" : ""}`);
    });'
}
echo "[run] demonstration accounts:"
print_demonstration_accounts || echo "[run]   (the service did not list them: see service/README.md)"
if [ -n "${MAVOLI_DEMO_PASSWORD:-}" ]; then
  echo "[run] their password is the one in MAVOLI_DEMO_PASSWORD"
else
  echo "[run] their password: Mavoli-Demo-1 (the default; set MAVOLI_DEMO_PASSWORD to choose another)"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "[run] no display: run this under a desktop session (or xvfb-run -a dbus-run-session $0)" >&2
  exit 1
fi

"$ROOT/build/host/mavoli" --service-url "$SERVICE_URL" --extra-ca "$SERVICE_DIR/tls/ca.pem" "$@"
