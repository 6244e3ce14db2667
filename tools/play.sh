#!/usr/bin/env bash
# Sets up, builds the instrument (VST3 and LV2 plug-ins, standalone program and offline renderer), renders the demo
# phrase to WAV files (synthetic and real pigs) and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)"

artefacts=build/release/project/Borstenspiel_artefacts/Release
renderer=build/release/tools/borstenspiel-render
snapshot=build/release/tools/borstenspiel-snapshot
demo=build/demo.wav
demoReal=build/demo-real.wav
echo "VST3 plug-in:       $artefacts/VST3/Borstenspiel.vst3"
echo "LV2 plug-in:        $artefacts/LV2/Borstenspiel.lv2"
echo "Standalone program: $artefacts/Standalone/Borstenspiel"
echo "Offline renderer:   $renderer (see $renderer --help)"

# Something to hear on any machine, sound card or not: the demo phrase through the same instrument, once
# with the synthetic pigs and once with the real recordings.
"$renderer" "$demo"
"$renderer" --set "source=Echte Schweine" "$demoReal"
echo "Listen to the demo phrase: $demo (synthetic pigs), $demoReal (real recordings)"

# And something to look at: the window painted with a few keys held.
"$snapshot" build/window.png

# The program looks for every audio system it knows, JACK among them, and JACK's library prints a screen of
# complaints where no JACK server runs: what the program and its libraries print goes to a log instead.
log=build/standalone.log
if [[ -n "${DISPLAY:-}" ]]; then
    echo "Starting the standalone program; its messages go to $log"
    exec "$artefacts/Standalone/Borstenspiel" >"$log" 2>&1
fi

# No display here: start it on a virtual one for a few seconds to show that it runs.
echo "No display: starting the standalone program on a virtual display for 5 seconds (its messages: $log)."
status=0
timeout 5 xvfb-run -a "$artefacts/Standalone/Borstenspiel" >"$log" 2>&1 || status=$?
if [[ $status -ne 124 ]]; then
    echo "The standalone program stopped early (exit $status); its messages:" >&2
    cat "$log" >&2
    exit 1
fi
echo "The standalone program ran. Start it where there is a display: $artefacts/Standalone/Borstenspiel"
