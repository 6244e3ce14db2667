#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it: lintian, the desktop entry and the AppStream
# metadata validated; then installed with apt, the installed plug-ins and program run through the host tests,
# the installed VST3 plug-in through Steinberg's validator, the installed renderer heard, and the package purged,
# leaving no file behind. The machine is left as it was found even when a step fails: the package and anything
# apt installed with it are removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether the package is on the machine in any state, installed or with its configuration left behind.
present() { dpkg-query -W -f='${Status}' borstenspiel 2>/dev/null | grep -qv 'not-installed'; }

# The check installs and purges the package itself; a machine that already has it is left alone.
if present; then
    echo "borstenspiel is installed on this machine; remove it first (apt purge borstenspiel)" >&2
    exit 1
fi

tools/package-linux.sh
deb=$(ls build/packages/borstenspiel_*_amd64.deb)
work=$(mktemp -d)

# The host test program, from the sanitizer build the tests use (built there unless it already is).
cmake --preset asan >/dev/null
cmake --build build/asan --target BorstenspielHostTests -j"$(nproc)" >/dev/null
hostTests=$(find build/asan/tests/host -type f -name BorstenspielHostTests -perm -u+x | head -1)

packagesBefore=$work/packages-before
dpkg-query -W -f='${Package}\n' | sort >"$packagesBefore"
cleanup() {
    local status=$?
    if present; then
        apt-get purge -y -qq borstenspiel >/dev/null || status=1
    fi
    local added
    added=$(dpkg-query -W -f='${Package}\n' | sort | comm -13 "$packagesBefore" -)
    if [[ -n $added ]]; then
        echo "Removing what the install brought along: $added"
        apt-get purge -y -qq $added >/dev/null || status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

step() { echo "== $*"; }

step "lintian $deb"
lintian --info --fail-on error,warning "$deb" || {
    echo "lintian reports errors or warnings" >&2
    exit 1
}

step "desktop entry and AppStream metadata"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work"/tree/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$work"/tree/usr/share/metainfo/*.metainfo.xml

step "install with apt"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
dpkg -L borstenspiel | sort >"$work/installed-files"

step "lilv finds the installed LV2 plug-in where hosts look"
uri=$(lv2ls | grep '^urn:velmor-soft:')
lv2info "$uri" | grep -m4 -E '^\s*(Name|Class|Bundle|Binary):'

step "Qtractor lists the installed CLAP plug-in"
tools/scan-clap.sh /usr/lib/clap/Borstenspiel.clap

step "host tests against the installed plug-ins and program"
mkdir -p "$work/home"
HOME=$work/home ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    BORSTENSPIEL_VST3_BUNDLE=/usr/lib/vst3/Borstenspiel.vst3 \
    BORSTENSPIEL_LV2_BUNDLE=/usr/lib/lv2/Borstenspiel.lv2 \
    BORSTENSPIEL_CLAP_FILE=/usr/lib/clap/Borstenspiel.clap \
    BORSTENSPIEL_STANDALONE_PROGRAM=/usr/bin/borstenspiel \
    "$hostTests" --gtest_brief=1

step "Steinberg's validator on the installed VST3 plug-in"
tools/validate-vst3.sh /usr/lib/vst3/Borstenspiel.vst3 build/vst3-validator-installed

step "the installed renderer plays the demo phrase"
borstenspiel-render "$work/demo.wav"
read -r channels rate <<<"$(soxi -c "$work/demo.wav") $(soxi -r "$work/demo.wav")"
seconds=$(soxi -D "$work/demo.wav")
peak=$(sox "$work/demo.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
echo "demo.wav: $channels channels, $rate Hz, $seconds s, peak $peak"
if [[ $channels != 2 || $rate != 48000 ]] || ! awk -v s="$seconds" -v p="$peak" 'BEGIN { exit !(s > 10 && p > 0.1) }'; then
    echo "the installed renderer's demo is not the expected stereo phrase" >&2
    exit 1
fi

step "purge"
apt-get purge -y -qq borstenspiel >/dev/null
# Shared folders such as /usr/bin stay; every file, and every folder of the package's own, must be gone.
left=$(while read -r path; do
    if [[ -e $path && (! -d $path || $path == *orstenspiel*) ]]; then
        echo "$path"
    fi
done <"$work/installed-files")
if [[ -n $left ]]; then
    echo "purging left these behind: $left" >&2
    exit 1
fi
echo "Package checks: all passed ($(wc -l <"$work/installed-files") paths installed and removed)"
