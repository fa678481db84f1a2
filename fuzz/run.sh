#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on the seed corpus and fails on any finding.
#   fuzz/run.sh BUILD_DIR [SECONDS_EACH] [WORK_DIR]
# BUILD_DIR is a build configured with -DORLO_FUZZ=ON (clang) and built with `ninja orlo_fuzz`.
# WORK_DIR (default BUILD_DIR/fuzz-run) gets the seeds, the corpus each target grows, one log per
# target and, under findings/, the input of any finding. FUZZ_PARALLEL targets run at once
# (default: one per core); each is one process.
set -uo pipefail
BUILD=$(cd "$1" && pwd)
SECONDS_EACH=${2:-60}
WORK=${3:-$BUILD/fuzz-run}
PARALLEL=${FUZZ_PARALLEL:-$(nproc)}
TARGETS=(fuzz_recv_orlondo fuzz_recv_orlopelmo fuzz_recv_orloeht fuzz_recv_orlovarmex fuzz_mm2_parfile fuzz_pelmo_files)

mkdir -p "$WORK/findings"
rm -rf "$WORK/seeds"
"$BUILD/fuzz/orlo_fuzz_corpus" "$WORK/seeds" || exit 1

run_one() {
  local t=$1
  mkdir -p "$WORK/corpus/$t"
  "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=60 -report_slow_units=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$WORK/findings/$t-" "$WORK/corpus/$t" "$WORK/seeds/$t" >"$WORK/$t.log" 2>&1
}

declare -A pid_of
status=0
running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  pid_of[$t]=$!
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
for t in "${TARGETS[@]}"; do
  if wait "${pid_of[$t]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$WORK/$t.log" | awk '{print $2}')
    echo "fuzz $t: no finding in ${SECONDS_EACH} s (${runs:-?} executions)"
  else
    status=1
    echo "fuzz $t: FINDING (log $WORK/$t.log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|^Base64' "$WORK/$t.log" | head -20
  fi
done
# Slow units (over 30 s on a loaded machine) are kept but are not findings.
ls "$WORK/findings" 2>/dev/null | grep -v -- '-slow-unit-' | sed 's/^/  reproducer: /'
exit $status
