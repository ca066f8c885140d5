#!/usr/bin/env bash
# Builds and runs the download benchmark once: the resource downloader with four web
# downloaders fetches about 256 MiB in 20,000 resources of a 64 KiB-chunked body from the local
# game server, checks and stores them in a hash archive; curl fetches the same body as one
# stream to a file. Prints both throughputs, their ratio and the peak resident memory.
#   bash scripts/bench-download.sh [--no-setup] [--count N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${1:-}" = "--no-setup" ]; then shift; else bash scripts/setup.sh; fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOLUX_BENCH=ON -DVOLUX_TESTS=OFF >/dev/null
cmake --build build/bench -j 2 --target download_bench
python3 tools/gameserver/game_server.py --run -- build/bench/bench/download/download_bench \
  --folder build/bench-download "$@"
