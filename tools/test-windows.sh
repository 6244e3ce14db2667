#!/usr/bin/env bash
# Builds the Windows deliverables, the installer and the portable archive, and checks them under Wine with the
# cross-built host test program: the module's factory, the instrument in the framework's VST3 host and in the
# test suite's CLAP host, the binaries' and the installer's Windows resources, the archive, and the standalone
# program running for ten seconds (its screenshot lands in build/windows), and Steinberg's validator, cross-built,
# on the VST3 bundle. Then, in a fresh Wine prefix, the installer is run silently and everything is checked again
# as installed, and removed again by its uninstaller.
# Each check must end with its own summary line; a crash under Wine can still end with exit code 0.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/build-windows.sh BorstenspielHostTests Borstenspiel_Installer Borstenspiel_PortableArchive borstenspiel-render
build=$PWD/build/windows
tests=$build/tests/host/BorstenspielHostTests_artefacts/Release/BorstenspielHostTests.exe
installer=$(echo "$build"/packages/*-setup.exe)

export WINEARCH=win64 WINEDEBUG=-all
# No .NET or HTML engine download prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine offers an audio endpoint only with an ALSA default device: ALSA's null device.
export ALSA_CONFIG_PATH=$build/alsa-null.conf
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$ALSA_CONFIG_PATH"

# The build's checks run in a Wine prefix kept between runs; the installation in one made afresh each time.
build_prefix=$build/wine
install_prefix=$build/wine-installation
stop_wine() {
    for prefix in "$build_prefix" "$install_prefix"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    done
}

# One virtual display for everything, with the Wine servers started under it: a server left over from a run
# without a display makes the framework fail when a window closes.
stop_wine
display=140
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    stop_wine
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
export DISPLAY=:$display

failed=0
# Runs one group of host tests (name, filter, then VARIABLE=value settings for the test program); it passes
# only when every test the filter lists has passed.
check() {
    local name=$1 filter=$2
    shift 2
    local log=$build/wine-$name.log expected status=0 summary
    expected=$(env "$@" timeout 120 wine "$tests" --gtest_list_tests --gtest_filter="$filter" 2>/dev/null |
        grep -c '^  ' || true)
    env "$@" timeout 600 wine "$tests" --gtest_filter="$filter" >"$log" 2>&1 || status=$?
    summary=$(grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$log" || true)
    if [[ $status -ne 0 || $expected -eq 0 || $summary != "[  PASSED  ] $expected test"* ]] ||
        grep -qE '^\[  FAILED  \]|^\[  SKIPPED \]|Unhandled (exception|page fault)|wine: Assertion' "$log"; then
        tail -40 "$log" >&2
        echo "Wine check $name: FAILED (exit $status, $expected tests expected; log $log)" >&2
        failed=1
    else
        echo "Wine check $name: $expected tests passed"
    fi
}

export WINEPREFIX=$build_prefix
wineboot -i >"$build/wineboot.log" 2>&1
check factory "Vst3Module.*:Vst3Factory.*"
check host "*HostedBorstenspiel*"
check clap "ClapPlugin.*"
check resources "WindowsResources.*"
check archive "PortableArchive.*"
check standalone "StandaloneProgramOnWindows.*"
echo "Screenshot of the running program: $build/borstenspiel-standalone.png"
tools/validate-vst3.sh --windows "$build/project/Borstenspiel_artefacts/Release/VST3/Borstenspiel.vst3" \
    "$build/vst3-validator" || failed=1

# The voices render eight at a time in AVX2 registers where the processor has them, four in SSE2 ones with
# BORSTENSPIEL_FORCE_SSE2 set, and the two renders are the same bytes. The checks above ran on the path the
# processor takes by itself. Code compiled for AVX2 stays in the eight lanes' own object and functions (the
# renderer is the one Windows program built with its symbols).
windows_render=$build/tools/borstenspiel-render.exe
lanes_log=$build/wine-lanes.log
expected_lanes=4
grep -qw avx2 /proc/cpuinfo && expected_lanes=8
render_in_lanes() { # output file, then VARIABLE=value settings
    local output=$1
    shift
    env "$@" timeout 300 wine "$windows_render" --rate 44100 --block 333 "$(winepath -w "$output")" 2>&1
}
if BORSTENSPIEL_BINUTILS_PREFIX=x86_64-w64-mingw32- tools/check-instruction-sets.sh \
    --object "$(find "$build/project" -name 'EightLaneVoices.cpp.obj')" --binary "$windows_render" >"$lanes_log" 2>&1 &&
    usual=$(render_in_lanes "$build/lanes-usual.wav") && forced=$(render_in_lanes "$build/lanes-sse2.wav" BORSTENSPIEL_FORCE_SSE2=1) &&
    echo "$usual$forced" >>"$lanes_log" && grep -q "^Voices: $expected_lanes side by side" <<<"$usual" &&
    grep -q "^Voices: 4 side by side" <<<"$forced" && [[ -s $build/lanes-usual.wav ]] &&
    cmp "$build/lanes-usual.wav" "$build/lanes-sse2.wav" >>"$lanes_log" 2>&1; then
    echo "Voices in lanes: $expected_lanes side by side by themselves, 4 when forced, the same bytes either way"
else
    echo "${usual:-}${forced:-}" >>"$lanes_log"
    cat "$lanes_log" >&2
    echo "Voices in lanes: FAILED (log $lanes_log)" >&2
    failed=1
fi

# Preset files cross between the systems: what the Linux renderer saves, the Windows one loads, plays and saves
# again byte for byte, and Linux reads that back; a plain sound and one that carries a tuning.
# Built (or brought up to date) here: a renderer left from an older build would speak an older preset format.
linux_render=build/release/tools/borstenspiel-render
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target borstenspiel-render >/dev/null
exchange=$build/preset-exchange
rm -rf "$exchange"
mkdir -p "$exchange/linux" "$exchange/windows" "$exchange/back"
exchange_preset() {
    local name=$1
    shift
    local file="$name.bspreset" log=$build/wine-preset-exchange.log
    if "$linux_render" "$@" --save-preset "$exchange/linux/$file" >"$log" 2>&1 &&
        timeout 300 wine "$windows_render" --rate 22050 --preset "$(winepath -w "$exchange/linux/$file")" \
            --save-preset "$(winepath -w "$exchange/windows/$file")" "$(winepath -w "$exchange/windows/$name.wav")" \
            >>"$log" 2>&1 &&
        grep -q "^Preset: $name" "$log" && [[ -s $exchange/windows/$name.wav ]] &&
        "$linux_render" --preset "$exchange/windows/$file" --save-preset "$exchange/back/$file" >>"$log" 2>&1 &&
        cmp "$exchange/linux/$file" "$exchange/windows/$file" && cmp "$exchange/linux/$file" "$exchange/back/$file"; then
        echo "Preset exchange $name: saved on Linux, played and saved on Windows, read back on Linux, the same bytes"
    else
        cat "$log" >&2
        echo "Preset exchange $name: FAILED (files in $exchange)" >&2
        failed=1
    fi
}
exchange_preset "Eber im Stall" --preset "Alter Eber" --set stall=0.5 --set gain=-3.5
exchange_preset "Reine Ferkel" --preset "Reine Quinten" --set age=-0.75

wineserver -k
wineserver -w

# The installation, as a user's machine meets it. The installer and the uninstaller log every step to a file
# (/LOG=); a run that fails, or whose log does not end in success, fails the check with that log.
export WINEPREFIX=$install_prefix
rm -rf "$install_prefix"
wineboot -i >"$build/wineboot-installation.log" 2>&1
drive_c=$install_prefix/drive_c
run_logged() {
    local what=$1 ending=$2 log=$3
    shift 3
    local status=0
    rm -f "$drive_c/windows/temp/$log"
    wine "$@" "/LOG=C:\\windows\\temp\\$log" >"$build/wine-$log" 2>&1 || status=$?
    # The uninstaller copies itself away and goes on after its first process has ended.
    wineserver -w
    cp "$drive_c/windows/temp/$log" "$build/$log" 2>/dev/null || echo "(no log written)" >"$build/$log"
    if [[ $status -ne 0 || $(tail -1 "$build/$log" | tr -d '\r') != "$ending" ]]; then
        cat "$build/$log" "$build/wine-$log" >&2
        echo "$what: FAILED (exit $status, log $build/$log)" >&2
        failed=1
        return 1
    fi
    echo "$what: done (log $build/$log)"
}
# What Windows' list of programs runs to remove the instrument silently, as the installer registered it.
quiet_uninstall_command() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Borstenspiel' /v QuietUninstallString \
        /reg:64 2>/dev/null | tr -d '\r' | sed -n 's/^ *QuietUninstallString *REG_SZ *"\([^"]*\)" \/S$/\1/p'
}
uninstall() {
    local what=$1 log=$2
    shift 2
    local uninstaller
    uninstaller=$(quiet_uninstall_command)
    if [[ -z $uninstaller ]]; then
        echo "$what: FAILED (no QuietUninstallString registered)" >&2
        failed=1
        return 1
    fi
    run_logged "$what" "Removal finished" "$log" "$uninstaller" /S "$@"
}
installed=(BORSTENSPIEL_INSTALLATION=installed
    'BORSTENSPIEL_VST3_BUNDLE=C:\Program Files\Common Files\VST3\Borstenspiel.vst3'
    'BORSTENSPIEL_CLAP_FILE=C:\Program Files\Common Files\CLAP\Borstenspiel.clap'
    'BORSTENSPIEL_STANDALONE_PROGRAM=C:\Program Files\Velmor Soft\Borstenspiel\Borstenspiel.exe')

if run_logged "Silent installation" "Installation finished" install.log "$installer" /S; then
    # A second installation of the same version replaces the first cleanly: a file left in the bundle by hand
    # goes with it, and the checks below find exactly the built files.
    touch "$drive_c/Program Files/Common Files/VST3/Borstenspiel.vst3/left-behind.txt"
    run_logged "Silent installation over the first" "Installation finished" reinstall.log "$installer" /S || true
    check installed "WindowsInstallation.*" "${installed[@]}"
    check installed-host "*HostedBorstenspiel*" "${installed[@]}"
    check installed-clap "ClapPlugin.*" "${installed[@]}"
    check installed-standalone "StandaloneProgramOnWindows.*" "${installed[@]}"
    tools/validate-vst3.sh --windows 'C:\Program Files\Common Files\VST3\Borstenspiel.vst3' \
        "$build/vst3-validator-installed" || failed=1
    if uninstall "Silent removal" uninstall.log; then
        check removed "WindowsUninstallation.*" BORSTENSPIEL_INSTALLATION=removed
    fi
    # Asked to, the uninstaller removes the user's settings too (which the program's run above saved).
    if run_logged "Silent installation again" "Installation finished" install-again.log "$installer" /S &&
        uninstall "Silent removal with the settings" uninstall-with-settings.log /REMOVESETTINGS; then
        check removed-with-settings "WindowsUninstallation.*" BORSTENSPIEL_INSTALLATION=removed-with-settings
    fi
fi

if ((failed)); then
    exit 1
fi
echo "Windows checks under Wine: all passed"
