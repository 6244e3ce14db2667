#!/usr/bin/env bash
# Rebuilds the pig recordings compiled into the instrument from the Debian packages they come from: the two
# recordings the recorded pig loops, the natural style's takes (whole calls, under takes/), and the development
# set of real recordings the measuring tests read (tests/fixtures/real-pigs/, the source files as they are).
# A maintainer's tool, not part of the build: the encoded files are committed.
#
#   tools/make-recordings.sh [output-folder [development-set-folder]]
#       (defaults: resources/ and tests/fixtures/real-pigs/)
#
# Needs apt-get (to download the four source packages, about 720 MB), sox, oggenc (vorbis-tools) and flac;
# installs the last three when they are missing. See resources/CREDITS.md for what each step is for.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/resources}"
pigs_out="${2:-$root/tests/fixtures/real-pigs}"
mkdir -p "$out/takes" "$pigs_out"
out="$(cd "$out" && pwd)"
pigs_out="$(cd "$pigs_out" && pwd)"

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

# The sources, pinned by content so that a changed package cannot silently change the instrument: each
# file is gathered under its package's name, as the development set keeps them, and checked against the
# development set's SHA256SUMS.
apt-get download tuxpaint-stamps-default qabcs-data widelands-data wesnoth-1.16-data > /dev/null
for deb in ./*.deb; do
    dpkg-deb -x "$deb" unpacked
done
widelands=unpacked/usr/share/games/widelands/data/sound
wesnoth=unpacked/usr/share/games/wesnoth/1.16/data/core/sounds
tuxpaint=unpacked/usr/share/tuxpaint/stamps/animals/mammals
qabcs=unpacked/usr/share/qabcs/abcs/all/noises
pigs=real-pigs
for file in "$widelands/farm/farm_animal_00.ogg" "$widelands/farm/farm_animal_01.ogg" "$widelands/animals/boar.ogg"; do
    install -D -m 644 "$file" "$pigs/widelands-data/$(basename "$file")"
done
for call in charge charge-miss die hit; do
    install -D -m 644 "$wesnoth/tusker-$call.ogg" "$pigs/wesnoth-1.16-data/tusker-$call.ogg"
done
for stamp in pig pig_golden pig_golden2; do
    install -D -m 644 "$tuxpaint/$stamp.ogg" "$pigs/tuxpaint-stamps-default/$stamp.ogg"
done
install -D -m 644 "$qabcs/pig.ogg" "$pigs/qabcs-data/pig.ogg"
(cd "$pigs" && sha256sum --check --quiet --strict "$root/tests/fixtures/real-pigs/SHA256SUMS")
grunt_source=$pigs/tuxpaint-stamps-default/pig.ogg
squeal_source=$pigs/qabcs-data/pig.ogg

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

# --- The natural style's takes: one whole call each, as the pig made it ------------------------------------
# Each call as tools/pigcalls/features.py segments its source, cut from 10 ms before its onset to 40 ms after
# its end (within the file); the first channel; 5 ms fade-in, 40 ms fade-out; normalised to -1 dBFS, 16 bits at
# the source's own rate; encoded as Ogg Vorbis, quality 6, each stream with its own serial number.
serial=100
while read -r take source from to; do
    serial=$((serial + 1))
    sx "$pigs/$source" -b 16 "$take.wav" remix 1 trim "$from" "=$to" fade t 0.005 0 0.04 norm -1
    oggenc --quiet --serial "$serial" -q 6 -o "$out/takes/$take.ogg" "$take.wav"
done << EOF
grunt-01  widelands-data/farm_animal_00.ogg        0.070 0.359
grunt-02  widelands-data/farm_animal_00.ogg        0.389 1.028
grunt-03  widelands-data/farm_animal_00.ogg        1.048 1.656
grunt-04  widelands-data/farm_animal_01.ogg        1.177 1.557
grunt-05  widelands-data/farm_animal_01.ogg        1.876 2.395
grunt-06  widelands-data/farm_animal_01.ogg        3.712 4.090
grunt-07  widelands-data/boar.ogg                  3.083 3.722
grunt-08  wesnoth-1.16-data/tusker-charge-miss.ogg 0.020 0.609
grunt-09  wesnoth-1.16-data/tusker-hit.ogg         0.010 0.629
grunt-10  qabcs-data/pig.ogg                       0.000 0.389
grunt-11  qabcs-data/pig.ogg                       0.539 1.467
oink-01   widelands-data/farm_animal_01.ogg        0.050 0.299
oink-02   widelands-data/farm_animal_01.ogg        0.609 0.838
oink-03   widelands-data/farm_animal_01.ogg        2.724 2.993
oink-04   tuxpaint-stamps-default/pig.ogg          0.000 0.240
squeal-01 widelands-data/boar.ogg                  0.060 0.279
squeal-02 widelands-data/boar.ogg                  1.018 1.517
squeal-03 widelands-data/boar.ogg                  1.736 2.195
squeal-04 widelands-data/boar.ogg                  2.504 2.734
squeal-05 tuxpaint-stamps-default/pig_golden.ogg   0.000 0.359
squeal-06 tuxpaint-stamps-default/pig_golden2.ogg  0.030 0.333
squeal-07 wesnoth-1.16-data/tusker-charge.ogg      0.000 0.545
oink-05   widelands-data/farm_animal_01.ogg        2.484 2.654
EOF

# --- The development set: the real recordings as their packages have them, for the measuring tests --------
(cd "$pigs" && find . -type f -exec install -D -m 644 {} "$pigs_out/{}" \;)

soxi "$out/pig-grunt-mardun.ogg" "$out/piglet-squeal-quillbrook.flac" | grep -E "Input File|Channels|Sample Rate|Duration|Precision"
du -cb "$out"/takes/*.ogg | tail -1
