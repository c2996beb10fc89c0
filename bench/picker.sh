#!/usr/bin/env bash
# The attachment picker's All Sources search: 19 sources x 2,000 records, searched once per keystroke
# of a typed query (first five hits per source and each source's total). Prints figures only.
#
#   bench/picker.sh
#
# "one keystroke (average over the typed query)" runs all 12 keystrokes of "ground floor" per
# iteration: divide its mean by 12 for one keystroke. The figures are in-process JavaScript (Node,
# through vitest bench); the web view's engine differs, so read them as orders of magnitude.
set -euo pipefail
cd "$(dirname "$0")/../client"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exec npx vitest bench --run src/lib/shared/attachments/picker-search.bench.ts
