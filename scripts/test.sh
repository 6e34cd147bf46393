#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a release build and an AddressSanitizer + UndefinedBehaviorSanitizer build;
# then a ThreadSanitizer build runs the tests labelled "threads" (drawings
# converted by several threads at once).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" || exit 1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
jobs=$(nproc 2>/dev/null || echo 2)
total_passed=0; total_failed=0; status=0
for kind in release asan tsan; do
  echo "=== $kind build"
  if ! bash "$root/scripts/build.sh" "$kind"; then
    echo "$kind build failed"; status=1; total_failed=$((total_failed + 1)); continue
  fi
  log=$(mktemp)
  select=()
  [ "$kind" = tsan ] && select=(-L threads)
  (cd "$root/build/$kind" && ctest --output-on-failure -j "$jobs" --timeout 600 "${select[@]}") 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    all=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
    total_passed=$((total_passed + all - failed)); total_failed=$((total_failed + failed))
  fi
  rm -f "$log"
  [ "$rc" -eq 0 ] || status=1
done
echo "${total_passed} passed, ${total_failed} failed"
exit $status
