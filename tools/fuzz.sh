#!/usr/bin/env bash
# Fuzzes every reader of outside bytes: builds the fuzz targets (tests/fuzz) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build/fuzz, then runs each for a bounded time from its seed
# corpus. Fails on any finding (crash, leak, undefined behaviour, timeout, running out of memory, or a broken
# promise of a reader) and names the input that reproduces it.
# FUZZ_SECONDS sets the time per target (45 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-45}
build=build/fuzz

tools/setup.sh --fuzz

started=$SECONDS
cmake -S . -B "$build" -DBORSTENSPIEL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/build.log" || {
    cat "$build/build.log"
    exit 1
}
echo "fuzz: targets built in $((SECONDS - started)) s"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
while read -r target; do
    # The seeds stay as they are in the repository; the fuzzer adds what it finds to its own copy, kept between
    # runs so that a later run starts where an earlier one stopped.
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    log=$build/$target.log
    mkdir -p "$corpus" "$findings"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/

    started=$SECONDS
    if "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" </dev/null >"$log" 2>&1; then
        summary=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | tr -s ' \t' ' ')
        echo "fuzz: $target ran $((SECONDS - started)) s, no findings: $summary"
    else
        failed=1
        tail -n 60 "$log"
        reproducer=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
        echo "fuzz: $target FOUND A FAULT (log: $log)"
        echo "fuzz: reproducer: ${reproducer:-none written}; run it again with: $build/tests/fuzz/$target ${reproducer:-}"
    fi
done <"$build/fuzz-targets.txt"
exit $failed
