#!/usr/bin/env bash
# Fuzzes every reader with libFuzzer, one target after the other at the lowest
# priority: scripts/fuzz.sh [SECONDS per target, default 60] [--merge] [TARGET...]
# Builds build-fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer).
# New inputs collect in build-fuzz/corpus/<target>/, crashes in
# build-fuzz/artifacts/<target>/, logs in build-fuzz/logs/. --merge then adds to
# fuzz/corpus/<target>/ only the inputs that reach code the corpus does not
# (new edges; new hit counts alone would fill the tree with near-copies).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TRAILBOOK_FUZZ_BUILD:-$here/build-fuzz}"
all_targets=(gpx tcx nmea csv pcx5 tbk exif thumbnail ini fit geojson kml hgt elevation_png mbtiles catalogue)

seconds=60
merge=0
targets=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) targets+=("$arg") ;;
    *) seconds="$arg" ;;
  esac
done
((${#targets[@]})) || targets=("${all_targets[@]}")

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -DTRAILBOOK_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  log="$build/logs/$t.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  dict=()
  [ -f "$here/fuzz/$t.dict" ] && dict=(-dict="$here/fuzz/$t.dict")
  echo "== fuzz_$t for ${seconds} s"
  # The input files of readers that take a path, removed even after a crash.
  export TRAILBOOK_FUZZ_TMP="/dev/shm/trailbook-fuzz-$$-$t"
  [ -d /dev/shm ] || TRAILBOOK_FUZZ_TMP="$build/tmp-$t"
  # A photo may ask for a large frame; the readers refuse over 100 megapixels,
  # so a single allocation of more than 1 GB is a finding.
  cpu=()
  [ -x /usr/bin/time ] && cpu=(/usr/bin/time -f "cpu: %U s user, %S s system, %M KB peak" -a -o "$log.cpu")
  rm -f "$log.cpu"
  # The time limit of one input is wall time: at the lowest priority beside a
  # build, an input of 40 ms once took 30 s, so only minutes mean a hang.
  if ! nice -n 19 "${cpu[@]}" "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=180 -rss_limit_mb=2560 \
       -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$artifacts/" \
       "${dict[@]}" "$work" "$here/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "   FOUND a fault: see $log and $artifacts/"
    status=1
  fi
  rm -rf "$TRAILBOOK_FUZZ_TMP"
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$log" | sed 's/^/   /' || true
  grep -E "#[0-9]+.*cov:" "$log" | tail -1 | sed 's/^/   /' || true
  [ -f "$log.cpu" ] && sed 's/^/   /' "$log.cpu"
  if ((merge)); then
    nice -n 19 "$build/fuzz/fuzz_$t" -merge=1 -use_counters=0 "$here/fuzz/corpus/$t" "$work" >>"$log" 2>&1 ||
      status=1
    echo "   corpus: $(ls "$here/fuzz/corpus/$t" | wc -l) files"
  fi
done
exit $status
