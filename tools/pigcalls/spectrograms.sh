#!/usr/bin/env bash
# Draws the spectrograms docs/development.md shows: a real grunt and squeal from the development recordings beside
# the synthetic pig's natural and tuned calls at the same kind of keys, all resampled to 11025 Hz as the pig-call
# measures see them (tools/pigcalls/README.md), 80 dB of range. Uses the renderer of a build directory (default
# build/release) and sox (tools/setup.sh --release-checks installs it).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
renderer=$build/tools/borstenspiel-render
out=docs/pictures
real=tests/fixtures/real-pigs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "sox is missing: tools/setup.sh --release-checks installs it" >&2; exit 1; }
[[ -x $renderer ]] || { echo "no renderer at $renderer: build it first (cmake --build $build)" >&2; exit 1; }

# Three notes of one key, each held 0.8 s with 0.2 s between them, as a format-0 MIDI file (960 ticks a second).
notes() {
    local key=$1 file=$2
    printf 'MThd\0\0\0\6\0\0\0\1\1\xe0' >"$file"
    local track=""
    for _ in 1 2 3; do
        track+='\x81\x40\x90'"$(printf '\\x%02x' "$key")"'\x64'   # 0.2 s, note on
        track+='\x86\x00\x80'"$(printf '\\x%02x' "$key")"'\x00'   # 0.8 s, note off
    done
    track+='\x00\xff\x2f\x00'
    local length=$(( ${#track} / 4 ))
    printf 'MTrk' >>"$file"
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' 0 0 $((length >> 8)) $((length & 255)))" >>"$file"
    printf "$track" >>"$file"
}

draw() {
    local input=$1 title=$2 picture=$3
    sox "$input" -n rate 11025 remix - spectrogram -x 600 -y 257 -z 80 -t "$title" -c "" -o "$out/$picture"
}

for call in grunt:40 squeal:84; do
    name=${call%%:*} key=${call##*:}
    notes "$key" "$work/$name.mid"
    for style in Natürlich Gestimmt; do
        "$renderer" --tail 0.3 --set stall=0 --set "style=$style" "$work/$name.mid" "$work/$name-$style.wav" >/dev/null
    done
    draw "$work/$name-Natürlich.wav" "Borstenspiel, synthetic pig, natural style: three ${name}s (key $key)" "natural-$name.png"
    draw "$work/$name-Gestimmt.wav" "Borstenspiel, synthetic pig, tuned style: three ${name}s (key $key)" "tuned-$name.png"
done
draw "$real/widelands-data/farm_animal_01.ogg" "Real grunts: widelands-data farm_animal_01.ogg" real-grunts.png
draw "$real/widelands-data/boar.ogg" "Real squeals (and a grunt): widelands-data boar.ogg" real-squeals.png
ls -1 "$out"
