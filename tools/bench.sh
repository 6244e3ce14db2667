#!/usr/bin/env bash
# Measures what the instrument costs: Google Benchmark timings of processBlock (48 kHz, 512-sample blocks,
# 0, 1, 8 and 32 sounding synthetic voices, 32 recorded ones), of 32 voices alone in lanes and one by one, of
# building a processor, the voices' instruction count under callgrind, which is exact where timings on a shared
# machine are not, and processBlock's in silence. Fails when 32 voices of either model take more than 150
# instructions per voice-sample or more than 2.5 % of a core at 48 kHz, when the lanes are not at least twice as
# fast per voice-sample as the voices one by one (fastest of five runs each, side by side in one run), or when
# processBlock takes more than 10 instructions per sample once a note's tail has died away.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target BorstenspielBench

bench=build/release/bench/BorstenspielBench
log=$(mktemp)
timings=$(mktemp)
trap 'rm -f "$log" "$timings"' EXIT
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$timings" --benchmark_out_format=json "$@"

status=0
# A counter of a benchmark's fastest run, from the JSON report (one key to a line).
fastest() {
    awk -v row="\"$1_min\"," -v key="\"$2\":" '
        $1 == "\"name\":" { current = $2 }
        current == row && $1 == key { sub(",", "", $2); print $2; exit }' "$timings"
}
if [[ $# -eq 0 ]]; then
    for model in synthetic recorded; do
        core=$(fastest "processBlock/$model/32" core)
        awk -v c="$core" -v m="$model" 'BEGIN {
            printf "Share of one core for 32 %s voices at 48 kHz: %.2f %% (at most 2.5 %%)\n", m, 100 * c
            exit !(c <= 0.025) }' || status=1
        lanes=$(fastest "voicesAlone/$model/lanes" ns_per_voice_sample)
        oneByOne=$(fastest "voicesAlone/$model/oneByOne" ns_per_voice_sample)
        awk -v l="$lanes" -v o="$oneByOne" -v m="$model" 'BEGIN {
            printf "%s voices in lanes: %.2f ns per voice-sample, one by one: %.2f ns, %.2f times as fast (at least 2)\n", m, l, o, o / l
            exit !(o >= 2 * l) }' || status=1
    done
fi

# Instructions the voices take: callgrind counts only the synthesiser's rendering of its voices (the lanes,
# the control steps and the mixing into the output) in a render with 32 of them sounding.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
        --toggle-collect='*PigSynthesiser::renderVoices*' "$bench" --render "$@" >/dev/null
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
}
samples=$("$bench" --render 0 1)
for model in synthetic recorded; do
    voices=$(instructions 32 1 "$model")
    perVoiceSample=$(awk -v i="$voices" -v n="$samples" 'BEGIN { printf "%.1f", i / (32 * n) }')
    echo "Instructions per voice-sample (32 $model voices): $perVoiceSample (at most 150)"
    awk -v i="$voices" -v n="$samples" 'BEGIN { exit !(i <= 150 * 32 * n) }' || status=1
    # The same notes pressed and coloured (MPE): shown, not held to a bar.
    voices=$(instructions 32 1 "$model" expressed)
    perVoiceSample=$(awk -v i="$voices" -v n="$samples" 'BEGIN { printf "%.1f", i / (32 * n) }')
    echo "Instructions per voice-sample (32 $model voices, pressed and coloured): $perVoiceSample"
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
