#!/usr/bin/env bash
# Validates the plug-ins as shipped (Release build) with pluginval 1.0.3, the validator JUCE projects run in CI,
# at strictness 10 with its editor tests, on a virtual display: the VST3 bundle, and the LV2 bundle after lilv
# (as LV2 hosts use it) has read it. Fails when any check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh --release-checks
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBORSTENSPIEL_TESTS=OFF >/dev/null
cmake --build build/release --target Borstenspiel_VST3 Borstenspiel_LV2 -j"$(nproc)"
artefacts=$PWD/build/release/project/Borstenspiel_artefacts/Release
vst3=$artefacts/VST3/Borstenspiel.vst3
lv2=$artefacts/LV2/Borstenspiel.lv2

# The validator is built from its release source in the project (third_party/pluginval) once per machine
# (about 6 minutes) and reused from the user's cache folder.
echo "Building pluginval (once per machine)..."
validator=$(third_party/pluginval/build.sh "${XDG_CACHE_HOME:-$HOME/.cache}/borstenspiel/pluginval")

# lilv finds the LV2 bundle through LV2_PATH and reads its identity, ports and parameters.
uri=$(LV2_PATH=$artefacts/LV2 lv2ls)
if [[ $(wc -l <<<"$uri") -ne 1 || $uri != urn:* ]]; then
    echo "lv2ls found no single plug-in with an absolute URI in $artefacts/LV2: $uri" >&2
    exit 1
fi
info=$(LV2_PATH=$artefacts/LV2 lv2info "$uri")
for expected in "Name: *Borstenspiel" "Class: *Instrument" "Bundle: *file://$lv2/" "Type: *Input, Event" \
    "Type: *Output, Audio"; do
    if ! grep -qE "$expected" <<<"$info"; then
        echo "lv2info $uri does not show \"$expected\":" >&2
        echo "$info" >&2
        exit 1
    fi
done
echo "lilv reads $uri from $lv2"

# The framework's LV2 hosting, and so the validator, looks only in ~/.lv2 and the system folders: it gets a
# home folder of its own with the bundle in ~/.lv2.
home=$PWD/build/validation-home
rm -rf "$home"
mkdir -p "$home/.lv2"
cp -r "$lv2" "$home/.lv2/"

failed=0
validate() {
    local name=$1 plugin=$2 log=build/pluginval-$1.log
    echo "Validating $plugin at strictness 10 (log: $log)"
    local status=0
    HOME=$home timeout 1200 xvfb-run -a "$validator" --strictness-level 10 --validate "$plugin" >"$log" 2>&1 ||
        status=$?
    if [[ $status -ne 0 ]]; then
        tail -40 "$log" >&2
        echo "pluginval $name: FAILED (exit $status)" >&2
        failed=1
        return
    fi
    grep -E "^(Testing plugin|Velmor Soft|Strictness level)" "$log"
    echo "pluginval $name: all tests passed"
}
validate vst3 "$vst3"
validate lv2 "$uri"
exit "$failed"
