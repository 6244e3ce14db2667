#!/usr/bin/env bash
# validate-vst3.sh [--windows] BUNDLE LOG: runs Steinberg's VST 3 plug-in validator (third_party/vst3sdk) on a VST3
# bundle, its standard tests and then its extended ones (-e), into LOG.log and LOG-extended.log, and prints each
# run's closing "Result:" line. Fails unless both runs exit 0 and report tests passed and none failed; then it
# names each failed test with its errors. The validator is built once per machine into the user's cache folder.
# With --windows, the validator cross-built for Windows runs under Wine, with the caller's Wine prefix and settings,
# after its own self-test (into LOG-selftest.log); BUNDLE may then be a Windows path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/borstenspiel

windows=false
if [[ ${1:-} == --windows ]]; then
    windows=true
    shift
fi
[[ $# -eq 2 ]] || {
    echo "usage: $0 [--windows] BUNDLE LOG" >&2
    exit 2
}
bundle=$1 log=$2
mkdir -p "$(dirname "$log")"

if $windows; then
    validator=$("$here/../third_party/vst3sdk/build.sh" --windows "$cache/vst3sdk-windows" | tail -1)
    run=(wine "$validator")
    # A Unix path reaches the Windows program as Wine's name for it.
    [[ -e $bundle ]] && bundle=$(winepath -w "$bundle")
else
    validator=$("$here/../third_party/vst3sdk/build.sh" "$cache/vst3sdk" | tail -1)
    run=("$validator")
fi

# Under Wine the program writes Windows line ends.
text() { tr -d '\r' <"$1"; }

if $windows; then
    status=0
    timeout 300 "${run[@]}" -selftest >"$log-selftest.log" 2>&1 || status=$?
    if [[ $status -ne 0 ]] || ! text "$log-selftest.log" | grep -q '^0 failed test(s)\.$' ||
        ! text "$log-selftest.log" | grep -qE '^Executed [1-9][0-9]* Tests\.$'; then
        text "$log-selftest.log" | tail -20 >&2
        echo "VST3 validator self-test under Wine: FAILED (exit $status, log $log-selftest.log)" >&2
        exit 1
    fi
    tests=$(text "$log-selftest.log" | sed -n 's/^Executed \([0-9]*\) Tests\.$/\1/p')
    echo "VST3 validator self-test under Wine: $tests tests, all passed"
fi

failed=0
validate() { # what runs, the log file, then the validator's switches before the bundle
    local what=$1 file=$2 status=0 result
    shift 2
    timeout 600 "${run[@]}" "$@" "$bundle" >"$file" 2>&1 || status=$?
    result=$(text "$file" | grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed$' | tail -1 || true)
    echo "VST3 validator, $what, on $bundle (log $file): ${result:-no Result line}"
    if [[ $status -eq 0 && $result =~ ^Result:\ [1-9][0-9]*\ tests\ passed,\ 0\ tests\ failed$ ]]; then
        return
    fi
    # Each test prints its name in brackets, then what it found, then "[Succeeded]" or "[XXXXXXX Failed]".
    text "$file" | awk '
        /^\[XXXXXXX Failed\]$/ { print "  failed: " name; printf "%s", errors; next }
        /^\[Succeeded\]$/ { next }
        /^\[.*\]$/ { name = substr($0, 2, length($0) - 2); errors = ""; next }
        /^ERROR:/ { errors = errors "    " $0 "\n" }' >&2
    echo "VST3 validator, $what: FAILED (exit $status)" >&2
    failed=1
}
validate "standard tests" "$log.log"
validate "extended tests" "$log-extended.log" -e
exit "$failed"
