#!/usr/bin/env bash
# Runs every benchmark once, one after another, each printing its figures
# beside its reference and its goal. Options go to every benchmark:
# --door PATH (default build/quorvane), --art DIR (default art/). Paths are
# taken from the directory this is run in.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
command -v python3 >/dev/null || "$here/../scripts/ensure-packages" python3
export PYTHONDONTWRITEBYTECODE=1
for bench in startup echo memory bigscreen session waiting nodes; do
  python3 "$here/$bench.py" "$@"
  echo
done
