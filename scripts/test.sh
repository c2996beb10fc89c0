#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then the C++ unit tests, the interface's
# checks and unit tests, and the end-to-end suites in the real window (under Xvfb and a private
# session bus). Each suite that needs the local service starts a fresh one itself.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

"$ROOT/scripts/install-deps.sh" || exit 1
"$ROOT/scripts/build.sh" || exit 1

failed=()
run() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

run "C++ unit tests" ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
run "interface type check" npm --prefix client run --silent check
run "interface lint" npm --prefix client run --silent lint
run "interface unit tests" npm --prefix client run --silent test
run "end-to-end" "$ROOT/tests/e2e/run.sh"

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
