#!/usr/bin/env bash
# Times plotwright-cli itself on the speed drawings (wall time, CPU time, peak
# memory), as the figures of the speed notes are taken:
#   bench/speed/measure.sh [BUILD_DIR]   (default build/release)
# The machine's load average is printed with the figures: on a shared machine
# the wall times mean little when it is high.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
cli=$build/src/cli/plotwright-cli
make=$build/bench/make_speed_drawings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make" "$work/d"
ls -l "$work/d"/*.dxf | awk '{print $5, $9}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
run() {
  local label=$1; shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %S s sys, %M KB peak" "$cli" -q "$@"
}
for i in 1 2 3; do
  run "lines_200k" -j 1 -o "$work/out" "$work/d/lines_200k.dxf"
  run "mixed_100k" -j 1 -o "$work/out" "$work/d/mixed_100k.dxf"
  run "small x200 -j 1" -j 1 -o "$work/out1" "$work/d/small"
  run "small x200 -j 2" -j 2 -o "$work/out2" "$work/d/small"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for f in "$work/out1"/*.pdf; do
  cmp -s "$f" "$work/out2/$(basename "$f")" || echo "differs with -j 2: $(basename "$f")"
done
