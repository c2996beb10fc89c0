#!/usr/bin/env bash
# Markups: the document-number scan over 20,000 text items and the list work for 5,000 markups on
# one page. Prints figures only. The figures are in-process JavaScript (Node, through vitest bench);
# the web view's engine differs, so read them as orders of magnitude.
#
#   bench/markups.sh
set -euo pipefail
cd "$(dirname "$0")/../client"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exec npx vitest bench --run src/lib/documents/markups/markups.bench.ts
