#!/usr/bin/env bash
# Builds the interface, then the host (which embeds it), the service, the tools and the tests.
# Safe to run again: npm packages are reinstalled only when the lock file changed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

JOBS="${JOBS:-$(nproc)}"

# npm packages come from the lock file only.
stamp="client/node_modules/.lock-stamp"
if [ ! -f "$stamp" ] || ! cmp -s client/package-lock.json "$stamp"; then
  echo "[build] installing npm packages from client/package-lock.json"
  (cd client && npm ci --no-audit --no-fund)
  cp client/package-lock.json "$stamp"
fi

echo "[build] building the interface"
(cd client && npm run build)

echo "[build] building host, service and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build -j"$JOBS"
