#!/usr/bin/env bash
# Validates the VST3 plug-in as shipped (Release build) with pluginval 1.0.3, the validator JUCE projects run
# in CI, at strictness 10 with its editor tests, on a virtual display. Fails when any of its tests fails.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBORSTENSPIEL_TESTS=OFF >/dev/null
cmake --build build/release --target Borstenspiel_VST3 -j"$(nproc)"
bundle=build/release/project/Borstenspiel_artefacts/Release/VST3/Borstenspiel.vst3

# The validator's release source and its build script live in the shared tools beside the project (or where
# PLUGINVAL_SOURCE says); it is built once per machine (about 6 minutes) and reused from the user's cache folder.
source_folder=
for candidate in "${PLUGINVAL_SOURCE:-}" ../shared/tools/pluginval /work/shared/tools/pluginval; do
    if [[ -n $candidate && -x $candidate/build.sh ]]; then
        source_folder=$candidate
        break
    fi
done
if [[ -z $source_folder ]]; then
    echo "pluginval's source folder was not found (set PLUGINVAL_SOURCE to the folder with build.sh)" >&2
    exit 1
fi
echo "Building pluginval (once per machine)..."
validator=$("$source_folder/build.sh" "${XDG_CACHE_HOME:-$HOME/.cache}/borstenspiel/pluginval")

log=build/pluginval.log
echo "Validating $bundle at strictness 10 (log: $log)"
status=0
timeout 1200 xvfb-run -a "$validator" --strictness-level 10 --validate "$bundle" >"$log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
    tail -40 "$log" >&2
    echo "pluginval failed (exit $status)" >&2
    exit 1
fi
grep -E "^(Testing plugin|Velmor Soft|Strictness level)" "$log"
echo "pluginval: all tests passed"
