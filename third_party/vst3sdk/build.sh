#!/bin/bash
# build.sh [--windows] OUTDIR: builds Steinberg's VST 3 plug-in validator (VST SDK 3.7.14, Release) from the archive
# beside this script and prints the validator's path as its last line. The archive is unpacked into OUTDIR/vst3sdk
# and built in OUTDIR/vst3sdk-build; nothing is written outside OUTDIR. A later call with the same OUTDIR reuses the
# build as long as the archive and the build's own files are unchanged.
# Natively it needs cmake >= 3.25, make and g++ (C++17), and runs the validator's self-test before it is used.
# With --windows it cross-builds validator.exe with MinGW-w64 through windows/CMakeLists.txt and the project's
# toolchain file; its self-test is run by the caller, under Wine.
# Run it: "$(build.sh OUTDIR | tail -1)" [-e] path/to/Plugin.vst3   (exit code 0 only when every test passed)
set -euo pipefail
windows=false
if [[ ${1:-} == --windows ]]; then
    windows=true
    shift
fi
[[ $# -eq 1 && -n $1 ]] || { echo "usage: $0 [--windows] OUTDIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
archive=$here/vst3sdk-3.7.14-validator.tar.gz
sha=771634a9b591ecb3ccac4f789f6318a1a4bc75db025720b2c9b48eeadf7b1d21
mkdir -p "$1"
out=$(cd "$1" && pwd)
src=$out/vst3sdk
build=$out/vst3sdk-build
inputs=("$here/build.sh")
if $windows; then
    toolchain=$(cd "$here/../../tools/windows" && pwd)/mingw-w64.cmake
    inputs+=("$here/windows/CMakeLists.txt" "$toolchain")
    configure=(-S "$here/windows" -DVST3SDK_SOURCE="$src" -DCMAKE_TOOLCHAIN_FILE="$toolchain")
    bin=$build/bin/validator.exe # single-configuration builds of the SDK for Windows put it straight in bin/
else
    configure=(-S "$src")
    bin=$build/bin/Release/validator
fi
# What the build is made from: the archive, this script and, for Windows, the wrapper and the toolchain file.
made_from=$( (echo "$sha"; cat "${inputs[@]}") | sha256sum | cut -d' ' -f1)
stamp=$build/made-from.sha256
if [[ -x $bin && -f $stamp && $(cat "$stamp") == "$made_from" ]]; then echo "$bin"; exit 0; fi
echo "$sha  $archive" | sha256sum -c --status - \
  || { echo "build.sh: $archive is missing or its SHA-256 is not $sha" >&2; exit 1; }
rm -rf "$src" "$build"
tar -xzf "$archive" -C "$out"
# Only the validator: no VSTGUI, no plug-in examples, no GUI/audio hosting examples (these would need
# vstgui4, gtkmm-3.0 and JACK), and no validator run as a post-build step.
cmake "${configure[@]}" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
  -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF -DSMTG_ADD_VST3_UTILITIES=OFF \
  >"$out/vst3sdk-configure.log" 2>&1 || { tail -20 "$out/vst3sdk-configure.log" >&2; exit 1; }
cmake --build "$build" --target validator -j"$(nproc)" >"$out/vst3sdk-build.log" 2>&1 \
  || { grep -m20 -E "error|Error" "$out/vst3sdk-build.log" >&2; exit 1; }
[[ -x $bin ]] || { echo "build.sh: the build made no $bin" >&2; exit 1; }
if ! $windows; then
    "$bin" -selftest >"$out/vst3sdk-selftest.log" 2>&1 || { tail -20 "$out/vst3sdk-selftest.log" >&2; exit 1; }
fi
echo "$made_from" >"$stamp"
echo "$bin"
