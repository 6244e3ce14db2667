#!/usr/bin/env bash
# Builds the Windows deliverables and checks them under Wine with the cross-built host test program: the
# module's factory, the instrument in the framework's VST3 host, the binaries' Windows resources, and the
# standalone program running for ten seconds (its screenshot lands in build/windows). Each check must end with
# its own summary line; a crash under Wine can still end with exit code 0.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/build-windows.sh BorstenspielHostTests
build=$PWD/build/windows
tests=$build/tests/host/BorstenspielHostTests_artefacts/Release/BorstenspielHostTests.exe

export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all
# No .NET or HTML engine download prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine offers an audio endpoint only with an ALSA default device: ALSA's null device.
export ALSA_CONFIG_PATH=$build/alsa-null.conf
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$ALSA_CONFIG_PATH"

# One virtual display for everything, with the Wine server started under it: a server left over from a run
# without a display makes the framework fail when a window closes.
wineserver -k 2>/dev/null || true
wineserver -w
display=140
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
export DISPLAY=:$display
wineboot -i >"$build/wineboot.log" 2>&1

checks=(
    "factory:Vst3Module.*:Vst3Factory.*"
    "host:*HostedBorstenspiel*"
    "resources:WindowsResources.*"
    "standalone:StandaloneProgramOnWindows.*"
)
failed=0
for check in "${checks[@]}"; do
    name=${check%%:*}
    filter=${check#*:}
    log=$build/wine-$name.log
    expected=$(timeout 120 wine "$tests" --gtest_list_tests --gtest_filter="$filter" 2>/dev/null | grep -c '^  ' || true)
    status=0
    timeout 600 wine "$tests" --gtest_filter="$filter" >"$log" 2>&1 || status=$?
    summary=$(grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$log" || true)
    if [[ $status -ne 0 || $expected -eq 0 || $summary != "[  PASSED  ] $expected test"* ]] ||
        grep -qE '^\[  FAILED  \]|Unhandled (exception|page fault)|wine: Assertion' "$log"; then
        tail -40 "$log" >&2
        echo "Wine check $name: FAILED (exit $status, $expected tests expected; log $log)" >&2
        failed=1
    else
        echo "Wine check $name: $expected tests passed"
    fi
done

if ((failed)); then
    exit 1
fi
echo "Screenshot of the running program: $build/borstenspiel-standalone.png"
echo "Windows checks under Wine: all passed"
