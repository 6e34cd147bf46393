#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [release|asan] [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}; shift || true
case "$kind" in
  release) dir="$root/build/release"; args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    dir="$root/build/asan";    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTWRIGHT_SANITIZE=ON -DPLOTWRIGHT_BENCH=OFF) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
