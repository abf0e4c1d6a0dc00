#!/usr/bin/env bash
# Fuzzes grayramp's whole command line, argv[0] included, with AFL++ under
# AddressSanitizer and UndefinedBehaviorSanitizer, and fails on any crash
# or hang that it finds.
#
#   bash fuzz/run.sh            # 60 seconds
#   SECONDS_TO_RUN=3600 bash fuzz/run.sh
#
# Half the time goes to whole runs of small images, half to the sizes mode
# (GRAYRAMP_FUZZ_MODE=sizes), which keeps the sizes asked and sets up the
# image without writing every row.
#
# Needs AFL++ (Debian: afl++). Findings stay in build/fuzz/findings-small
# and build/fuzz/findings-sizes, each a NUL-separated argument vector that
# build/fuzz/grayramp_fuzz replays (in its mode):
#   GRAYRAMP_FUZZ_MODE=sizes build/fuzz/grayramp_fuzz build/fuzz/findings-sizes/default/crashes/id:...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SECONDS_TO_RUN:-60}

command -v afl-fuzz >/dev/null || { echo "fuzz/run.sh: afl-fuzz not found (Debian: apt-get install afl++)" >&2; exit 1; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
fuzz() {  # fuzz MODE SECONDS
  local findings=build/fuzz/findings-$1
  rm -rf "$findings"
  GRAYRAMP_FUZZ_MODE=$1 afl-fuzz -V "$2" -t 2000 -i fuzz/corpus -x fuzz/options.dict -o "$findings" \
    -- build/fuzz/grayramp_fuzz >build/fuzz/afl-$1.log 2>&1 || { tail -40 build/fuzz/afl-$1.log; exit 1; }
  local stats=$findings/default/fuzzer_stats
  echo "mode $1:"
  grep -E '^(run_time|execs_done|execs_per_sec|corpus_count|bitmap_cvg|saved_crashes|saved_hangs|edges_found|total_edges) ' "$stats"
  local crashes hangs
  crashes=$(find "$findings/default/crashes" -type f -name 'id:*' | wc -l)
  hangs=$(find "$findings/default/hangs" -type f -name 'id:*' | wc -l)
  if [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ]; then
    echo "fuzz/run.sh: $crashes crashes and $hangs hangs in mode $1, in $findings/default" >&2
    exit 1
  fi
}

# No terminal in CI; no core dumps to wait for; the machine's CPU settings
# are not ours to change.
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
half=$(( (seconds + 1) / 2 ))
fuzz small "$half"
fuzz sizes "$half"
echo "fuzz/run.sh: no findings in $seconds seconds"
