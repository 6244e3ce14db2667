#!/usr/bin/env bash
# Measures what the instrument costs: Google Benchmark timings of processBlock (48 kHz, 512-sample blocks,
# 0, 1, 8 and 32 sounding synthetic voices, 32 recorded ones), of building a processor, and the voices'
# instruction count under callgrind, which is exact where timings on a shared machine are not, and processBlock's
# in silence. Fails when 32 voices of either model take more than 300 instructions per voice-sample, or when
# processBlock takes more than 10 instructions per sample once a note's tail has died away.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target BorstenspielBench

bench=build/release/bench/BorstenspielBench
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"

# Instructions of a render with 32 voices minus the same render without any.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" "$bench" --render "$@" >/dev/null
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
}
samples=$("$bench" --render 0 1)
status=0
for model in synthetic recorded; do
    with=$(instructions 32 1 "$model")
    without=$(instructions 0 1 "$model")
    perVoiceSample=$(((with - without) / (32 * samples)))
    echo "Instructions per voice-sample (32 $model voices): $perVoiceSample (at most 300)"
    ((perVoiceSample <= 300)) || status=1
done

# Instructions in 10 s of silence after a note's tail has died away: callgrind counts only renderSilence, which
# does nothing but call processBlock.
silentSamples=$("$bench" --render-silence 10)
valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" --toggle-collect='*renderSilence*' \
    "$bench" --render-silence 10 >/dev/null
silent=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log")
perSilentSample=$(awk -v i="$silent" -v n="$silentSamples" 'BEGIN { printf "%.1f", i / n }')
echo "Instructions per sample in processBlock over 10 s of silence: $perSilentSample (at most 10)"
awk -v i="$silent" -v n="$silentSamples" 'BEGIN { exit !(i <= 10 * n) }' || status=1
exit "$status"
