#!/usr/bin/env bash
# Measures what the instrument costs: Google Benchmark timings of processBlock (48 kHz, 512-sample blocks,
# 0, 1, 8 and 32 sounding synthetic voices, 32 recorded ones), of 32 voices alone in eight lanes (AVX2), in four
# (SSE2) and one by one, and of building a processor; and under callgrind, which is exact where timings on a shared
# machine are not, the instructions the voices take on each path and processBlock's in silence.
# Fails when 32 voices of either model take more than 2.5 % of a core at 48 kHz (fastest of five runs), or when
# the four lanes are not at least twice as fast per voice-sample as the voices one by one (fastest of five runs
# each, side by side in one run); when, counted, 32 voices of either model in the processor take more than 100
# instructions per voice-sample on the eight lanes or more than 150 on the four, or the eight lanes do not take
# at most 1/1.6 of the four lanes' instructions per voice-sample and at most a quarter of the voices' one by one
# (32 voices alone, side by side in one run); or when processBlock takes more than 10 instructions per sample once
# a note's tail has died away. The notes are struck on one sample; struck on samples spread over a block, so that
# their control steps fall apart, the eight lanes are held to the same 100 instructions, and the rest is shown.
# The eight lanes need a processor with AVX2.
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
        eight=$(fastest "voicesAlone/$model/eightLanes" ns_per_voice_sample)
        four=$(fastest "voicesAlone/$model/fourLanes" ns_per_voice_sample)
        oneByOne=$(fastest "voicesAlone/$model/oneByOne" ns_per_voice_sample)
        awk -v e="$eight" -v f="$four" -v o="$oneByOne" -v m="$model" 'BEGIN {
            if (e == "") { printf "%s voices in eight lanes: not measured (no AVX2)\n", m; exit 1 }
            printf "%s voices, ns per voice-sample: eight lanes %.2f, four lanes %.2f, one by one %.2f\n", m, e, f, o
            printf "  eight lanes %.2f times as fast as four, %.2f times as fast as one by one\n", f / e, o / e
            printf "  four lanes %.2f times as fast as one by one (at least 2)\n", o / f
            exit !(o >= 2 * f) }' || status=1
    done
fi

# Instructions the voices take in one of the benchmark's untimed renders: callgrind counts only the synthesiser's
# rendering of its voices (the lanes, the control steps and the mixing into the output).
voiceInstructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
        --toggle-collect='*PigSynthesiser::renderVoices*' "$bench" "$@" >/dev/null || return 1
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
}
# In a render with 32 voices sounding in the processor, on the path it takes by itself (eight lanes with AVX2) and
# on the four lanes BORSTENSPIEL_FORCE_SSE2 asks for.
instructions() {
    voiceInstructions --render "$@"
}
samples=$("$bench" --render 0 1)
# One model's instructions per voice-sample in the processor: the description, the bar (none: shown only) and the
# render's further words (expressed, spread).
countInProcessor() {
    local model=$1 description=$2 bar=$3
    shift 3
    local voices perVoiceSample
    voices=$(instructions 32 1 "$model" "$@") || return 1 # errexit does not reach a function called with ||
    perVoiceSample=$(awk -v i="$voices" -v n="$samples" 'BEGIN { printf "%.1f", i / (32 * n) }')
    if [[ -z $bar ]]; then
        echo "Instructions per voice-sample (32 $model voices, $description): $perVoiceSample"
        return
    fi
    echo "Instructions per voice-sample (32 $model voices, $description): $perVoiceSample (at most $bar)"
    awk -v i="$voices" -v n="$samples" -v b="$bar" 'BEGIN { exit !(i <= b * 32 * n) }'
}
for path in eight four; do
    if [[ $path == eight ]]; then
        unset BORSTENSPIEL_FORCE_SSE2

# Dense automation: the whole of processBlock per sample with 32 synthetic voices, in 512-sample blocks, and with
# "Lautstärke" moved before every sample and each sample processed alone, as the CLAP bridge does with a parameter
# event on every sample. Shown.
processBlockPerSample() {
    local counted
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
        --toggle-collect='*BorstenspielProcessor::processBlock*' "$bench" --render 32 1 synthetic "$@" >/dev/null ||
        return 1
    counted=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log")
    awk -v i="$counted" -v n="$samples" 'BEGIN { printf "%.0f", i / n }'
}
blocks=$(processBlockPerSample) || status=1
dense=$(processBlockPerSample every-sample) || status=1
echo "Instructions per sample in processBlock, 32 synthetic voices: in 512-sample blocks $blocks; with an event on" \
    "every sample, each processed alone, $dense"
        bar=100
        label="eight lanes, AVX2"
    else
        export BORSTENSPIEL_FORCE_SSE2=1
        bar=150
        label="four lanes, SSE2"
    fi
    if [[ $path == eight ]] && ! grep -qw avx2 /proc/cpuinfo; then
        echo "Instructions per voice-sample on the eight lanes: not measured (no AVX2)"
        status=1
        continue
    fi
    # Struck on samples spread over a block, the eight lanes are held to their bar and the four shown; pressed
    # and coloured (MPE), both are shown.
    apartBar=""
    [[ $path == eight ]] && apartBar=$bar
    for model in synthetic recorded; do
        countInProcessor "$model" "$label" "$bar" || status=1
        countInProcessor "$model" "$label, pressed and coloured" "" expressed
        countInProcessor "$model" "$label, struck apart" "$apartBar" spread || status=1
    done
    # Whole natural calls of either pig, every key struck again every 32 ms: held to the same bar. A knob gliding
    # all the while ("Alter" moved every block): shown.
    for model in synthetic recorded; do
        countInProcessor "$model" "$label, natural calls" "$bar" natural || status=1
        countInProcessor "$model" "$label, a knob always gliding" "" gliding
    done
done
unset BORSTENSPIEL_FORCE_SSE2

# The same 32 voices alone on each rendering, side by side: the eight lanes against the four and one by one. The
# notes struck together are held to the bars, struck apart (a further word, spread) shown.
alone() {
    voiceInstructions --render-voices "$@"
}
compareAlone() {
    local model=$1 onsets=${2:-} eight four oneByOne aloneSamples
    aloneSamples=$("$bench" --render-voices "$model" oneByOne 1) || return 1
    eight=$(alone "$model" eightLanes 1 ${onsets:+"$onsets"}) || return 1
    four=$(alone "$model" fourLanes 1 ${onsets:+"$onsets"}) || return 1
    oneByOne=$(alone "$model" oneByOne 1 ${onsets:+"$onsets"}) || return 1
    awk -v e="$eight" -v f="$four" -v o="$oneByOne" -v n="$aloneSamples" -v m="$model" -v held="${onsets:-together}" 'BEGIN {
        v = 32 * n
        apart = held == "spread"
        printf "Instructions per voice-sample (32 %s voices alone%s): eight lanes %.1f, four lanes %.1f, one by one %.1f\n", m, apart ? ", struck apart" : "", e / v, f / v, o / v
        if (apart) {
            printf "  eight lanes %.2f times as fast as four, %.2f times as fast as one by one\n", f / e, o / e
            exit 0
        }
        printf "  eight lanes %.2f times as fast as four (at least 1.6), %.2f times as fast as one by one (at least 4)\n", f / e, o / e
        exit !(f >= 1.6 * e && o >= 4 * e) }'
}
if grep -qw avx2 /proc/cpuinfo; then
    for model in synthetic recorded; do
        compareAlone "$model" || status=1
        compareAlone "$model" spread
    done
else
    echo "Instructions of 32 voices alone on each rendering: not measured (no AVX2)"
    status=1
fi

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
