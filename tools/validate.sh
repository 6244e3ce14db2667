#!/usr/bin/env bash
# Validates the plug-ins as shipped (Release build) with pluginval 1.0.3, the validator JUCE projects run in CI,
# at strictness 10 with its editor tests, on a virtual display: the VST3 bundle, and the LV2 bundle after lilv
# (as LV2 hosts use it) has read it; the VST3 bundle with Steinberg's own validator too, its standard and its
# extended tests; and lists the CLAP plug-in with Qtractor's scanner (no CLAP validator is packaged; the host
# tests drive it in full). Fails when any check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh --release-checks
cmake --preset release >/dev/null
cmake --build build/release --target Borstenspiel_VST3 Borstenspiel_LV2 Borstenspiel_CLAP -j"$(nproc)"
artefacts=$PWD/build/release/project/Borstenspiel_artefacts/Release
vst3=$artefacts/VST3/Borstenspiel.vst3
lv2=$artefacts/LV2/Borstenspiel.lv2

tools/scan-clap.sh "$artefacts/CLAP/Borstenspiel.clap"

# The validator is built from its release source in the project (third_party/pluginval) once per machine
# (about 6 minutes) and reused from the user's cache folder.
echo "Building pluginval (once per machine)..."
validator=$(third_party/pluginval/build.sh "${XDG_CACHE_HOME:-$HOME/.cache}/borstenspiel/pluginval")

# lilv finds the LV2 bundle through LV2_PATH and reads its identity and ports (with LV2's own vocabulary bundles
# beside it, which name the plug-in classes): an Instrument with a stereo output and one event input.
uri=$(LV2_PATH=$artefacts/LV2 lv2ls)
if [[ $(wc -l <<<"$uri") -ne 1 || $uri != urn:* ]]; then
    echo "lv2ls found no single plug-in with an absolute URI in $artefacts/LV2: $uri" >&2
    exit 1
fi
info=$(LV2_PATH=$artefacts/LV2:/usr/lib/lv2 lv2info "$uri")
# The ports whose types (listed one per line, in no fixed order) include both given types.
ports() {
    awk -v first="$1" -v second="$2" '
        function close_port() { if (types ~ first && types ~ second) ++count; types = "" }
        /^\tPort [0-9]+:/ { close_port(); next }
        /^\t\tType:/ { listing = 1; types = types " " $NF; next }
        /^\t\t +http/ { if (listing) types = types " " $NF; next }
        { listing = 0 }
        END { close_port(); print count + 0 }' <<<"$info"
}
if ! grep -qE "Name: +Borstenspiel$" <<<"$info" || ! grep -qE "Class: +Instrument Plugin$" <<<"$info" ||
    ! grep -qE "Bundle: +file://$lv2/$" <<<"$info" || [[ $(ports '#AudioPort' '#OutputPort') -ne 2 ||
    $(ports '#AudioPort' '#InputPort') -ne 0 || $(ports '#AtomPort' '#InputPort') -ne 1 ]]; then
    echo "lv2info $uri does not show an Instrument Plugin Borstenspiel in $lv2 with two audio outputs and" \
        "one event input:" >&2
    echo "$info" >&2
    exit 1
fi
echo "lilv reads $uri from $lv2"

# The factory's sounds are the LV2 presets: lilv lists each one by the name its file gives (in lilv's own order).
listed=$(awk '/^\tPresets:/ { listing = 1; next } listing && /^\t +[^ ]/ { sub(/^\t +/, ""); print; next }
    { listing = 0 }' <<<"$info" | sort)
factory=$(sed -n 's/^name: //p' resources/presets/*.bspreset | sort)
if [[ -z $factory || $listed != "$factory" ]]; then
    echo "lv2info $uri does not list the factory's sounds as its presets:" >&2
    diff <(echo "$factory") <(echo "$listed") >&2 || true
    exit 1
fi
echo "lilv lists the $(wc -l <<<"$factory") factory sounds as presets of $uri"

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
# Steinberg's validator, built from the VST 3 SDK's source in the project (third_party/vst3sdk) once per machine.
tools/validate-vst3.sh "$vst3" build/vst3-validator || failed=1
exit "$failed"
