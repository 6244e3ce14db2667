#!/usr/bin/env bash
# Builds the Windows deliverables on Debian with MinGW-w64: Borstenspiel.vst3 and Borstenspiel.exe, 64-bit,
# stripped, self-contained (only system DLLs). The codec and image libraries are cross-built once from
# Debian's source packages into build/windows/dependencies. Extra arguments name further targets to build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh --windows

build=build/windows
tools/windows/build-dependencies.sh "$build/dependencies"

# The framework's VST3 bundle step calls Windows' attrib; the stand-in beside the toolchain file does nothing.
export PATH="$PWD/tools/windows:$PATH"
# The windows preset configures $build and finds the dependencies built above in $build/dependencies/install.
cmake --preset windows >/dev/null
cmake --build "$build" -j"$(nproc)" --target Borstenspiel_VST3 Borstenspiel_CLAP Borstenspiel_Standalone "$@"

artefacts=$build/project/Borstenspiel_artefacts/Release
echo "Windows plug-in: $artefacts/VST3/Borstenspiel.vst3 (module Contents/x86_64-win/Borstenspiel.vst3)"
echo "Windows CLAP plug-in: $artefacts/CLAP/Borstenspiel.clap"
echo "Windows program: $artefacts/Standalone/Borstenspiel.exe"
