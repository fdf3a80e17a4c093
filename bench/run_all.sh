#!/usr/bin/env bash
# Runs every benchmark once, one after another (about two minutes), each
# printing its figures beside its reference and its goal. Options go to every
# benchmark: --door PATH (default build/quorvane), --art DIR (default art/).
set -euo pipefail
cd "$(dirname "$0")"
command -v python3 >/dev/null || ../scripts/ensure-packages python3
export PYTHONDONTWRITEBYTECODE=1
for bench in startup echo memory waiting; do
  python3 "$bench.py" "$@"
  echo
done
