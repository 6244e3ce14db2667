#!/usr/bin/env bash
# Lists a CLAP plug-in file as a real CLAP host does, with the plug-in scanner of Qtractor (Debian's qtractor),
# and fails unless it lists exactly Borstenspiel with no audio input, two audio outputs, one note input, no note
# output and thirteen parameters.
set -euo pipefail
file=${1:?usage: tools/scan-clap.sh FILE.clap}
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
expected='CLAP|Borstenspiel|0:2|1:0|13:0|'

# The scanner reads "CLAP:file" lines on its standard input and prints one line per plug-in it found.
listing=$(echo "CLAP:$file" | QT_QPA_PLATFORM=offscreen timeout 120 "$scanner" 2>&1) || true
found=$(grep '^CLAP|' <<<"$listing" || true)
if [[ $(wc -l <<<"$found") -ne 1 || $found != "$expected"* ]]; then
    echo "Qtractor's scanner does not list $file as $expected...:" >&2
    echo "$listing" >&2
    exit 1
fi
echo "Qtractor's scanner lists $file: $found"
