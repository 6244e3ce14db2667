#!/usr/bin/env bash
# Rebuilds the two pig recordings compiled into the instrument from the Debian packages they come from.
# A maintainer's tool, not part of the build: the encoded files are committed under resources/.
#
#   tools/make-recordings.sh [output-folder]     (default: resources/)
#
# Needs apt-get (to download the two source packages), sox, oggenc (vorbis-tools) and flac; installs the
# last three when they are missing. See resources/CREDITS.md for what each step is for.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/resources}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

missing=()
command -v sox > /dev/null || missing+=(sox libsox-fmt-all)
command -v oggenc > /dev/null || missing+=(vorbis-tools)
command -v flac > /dev/null || missing+=(flac)
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work" # apt's download user must be able to write here
cd "$work"

# The sources, pinned by content so that a changed package cannot silently change the instrument.
apt-get download tuxpaint-stamps-default qabcs-data > /dev/null
for deb in ./*.deb; do
    dpkg-deb -x "$deb" unpacked
done
grunt_source=unpacked/usr/share/tuxpaint/stamps/animals/mammals/pig.ogg
squeal_source=unpacked/usr/share/qabcs/abcs/all/noises/pig.ogg
sha256sum --check --quiet << EOF
626f14bc45afadbc60342d4a8ad2de992a2a7fc369dd4f365d411dee4896dd06  $grunt_source
e7c6148ff0eeb79f89fbd81a77869000cf9f1c7a0f0fd12419cd5fb4a884c519  $squeal_source
EOF

# -R: repeatable dither, so that two runs give the same samples.
sx() { sox -R -V1 "$@"; }

# --- Grunt: 44100 Hz, 28889 samples -------------------------------------------------------------
# Two grunts of one pig, the silence between them cut out, so that the call sounds throughout its
# sustain loops (0.12-0.6 s for the grunt, 0.3-0.6 s for the oink, which loops the second grunt).
# The source's peaks are clipped: halve the level before anything else and soften the clipped edges
# with a gentle low-pass. Its strongest partial lies at 285 Hz; 46 cents down puts it at the call's
# root pitch of 277.5 Hz. Stretched (pitch kept) to the call's length.
sx "$grunt_source" -b 32 -e floating-point g1.wav trim 0.006 0.179 vol 0.5
sx "$grunt_source" -b 32 -e floating-point g2.wav trim 0.372 0.180 vol 0.5
sx g1.wav g2.wav -b 32 -e floating-point grunt-joined.wav splice -q 0.179,0.012
sx grunt-joined.wav -b 32 -e floating-point grunt-shaped.wav \
    lowpass 7500 pitch -46 tempo -s 0.54 fade t 0.004 0 0.025 pad 0 0.05
sx grunt-shaped.wav -b 16 grunt.wav trim 0s 28889s norm -1
oggenc --quiet --serial 1 -b 120 -o "$out/pig-grunt-mardun.ogg" grunt.wav

# --- Squeal: 96000 Hz, 24 bits, 137211 samples ---------------------------------------------------
# The long squeal at the end of a grunt-and-squeal call, de-noised with a profile of the recording's
# own background after the call. Its strongest partial, 565 Hz, is raised to the call's root pitch
# of 2100 Hz (a piglet's squeal; played on the lowest squealing keys it sounds at the original
# pitch). Lengthened to the call's 1.43 s by playing the squeal forwards, backwards and forwards
# again with short crossfades (a steady squeal sounds alike both ways, and this keeps the grain of
# the original where a plain stretch would smear it), then stretched the small rest.
sx "$squeal_source" noise.wav trim 1.36 0.23
sx noise.wav -n noiseprof squeal.noise
sx "$squeal_source" -b 32 -e floating-point squeal-clean.wav noisered squeal.noise 0.21 trim 0.90 0.37
sx squeal-clean.wav -b 32 -e floating-point s-forward.wav pitch 2200 rate -v 96000
sx s-forward.wav -b 32 -e floating-point s-backward.wav reverse
sx s-forward.wav s-backward.wav s-forward.wav -b 32 -e floating-point squeal-long.wav \
    splice -q 0.37,0.015 splice -q 0.725,0.015
sx squeal-long.wav -b 32 -e floating-point squeal-shaped.wav \
    tempo -s 0.75 fade t 0.01 0 0.12 pad 0 0.05
sx squeal-shaped.wav -b 24 -t wavpcm squeal.wav trim 0s 137211s norm -1
flac --silent --force --best --blocksize=4096 --no-padding -o "$out/piglet-squeal-quillbrook.flac" squeal.wav

soxi "$out/pig-grunt-mardun.ogg" "$out/piglet-squeal-quillbrook.flac" | grep -E "Input File|Channels|Sample Rate|Duration|Precision"
