#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [release|asan|tsan] [extra cmake args...]
# The tsan tree (ThreadSanitizer) builds only the tests labelled "threads": several
# drawings converted at once, and page content compressed on a second thread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}; shift || true
targets=()
case "$kind" in
  release) dir="$root/build/release"; args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    dir="$root/build/asan";    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTWRIGHT_SANITIZE=ON -DPLOTWRIGHT_BENCH=OFF) ;;
  tsan)    dir="$root/build/tsan";    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTWRIGHT_SANITIZE=thread
                                             -DPLOTWRIGHT_BENCH=OFF -DPLOTWRIGHT_GUI=OFF)
           targets=(--target cli_jobs_tests pdf_split_content_tests) ;;
  *) echo "usage: $0 [release|asan|tsan]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"
