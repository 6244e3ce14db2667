#!/usr/bin/env bash
# Builds the Debian package build/packages/borstenspiel_<version>-<revision>_amd64.deb from a Release build:
# the VST3 and LV2 plug-ins, the standalone program, the renderer, and their desktop entry, icon, AppStream
# metadata, manual pages and copyright. The tree is CMake's own install; CPack packs it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh --release-checks
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)"

staging=build/release/packaging
rm -rf "$staging" build/packages
cpack --config build/release/CPackConfig.cmake -B "$staging" >"$staging.log" 2>&1 || {
    cat "$staging.log" >&2
    exit 1
}
mkdir -p build/packages
mv "$staging"/borstenspiel_*.deb build/packages/
echo "Debian package: $(ls build/packages/*.deb)"
