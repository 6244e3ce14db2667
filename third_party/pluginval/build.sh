#!/bin/bash
# build.sh [OUT_DIR]: builds pluginval 1.0.3 (GPLv3, the release in pluginval-1.0.3.tar.gz beside this script)
# against Debian's JUCE 7.0.5 and prints the path of the binary. About 6 minutes on 2 cores; later calls reuse it.
# Run it headless: xvfb-run -a "$(build.sh)" --strictness-level 10 --validate path/to/Plugin.vst3 (or an LV2 URI)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-/tmp/pluginval}" && cd "${1:-/tmp/pluginval}" && pwd)
bin=$out/build/pluginval_artefacts/Release/pluginval
if [[ -x $bin ]]; then echo "$bin"; exit 0; fi
rm -rf "$out/src" && mkdir -p "$out/src"
tar xzf "$here/pluginval-1.0.3.tar.gz" -C "$out/src" --strip-components=1
cd "$out/src"
printf '1.0.3' > VERSION    # CMake rejects the release's trailing newline in the version
# Use Debian's JUCE package instead of the git submodule the release expects.
sed -i 's|^if(PLUGINVAL_FETCH_JUCE)|if(NOT PLUGINVAL_FETCH_JUCE)\n    find_package(JUCE CONFIG REQUIRED)\nendif()\nif(PLUGINVAL_FETCH_JUCE)|' CMakeLists.txt
# Debian ships no LADSPA headers by default; LV2 hosting is useful for LV2 builds.
sed -i 's/JUCE_PLUGINHOST_LADSPA=1/JUCE_PLUGINHOST_LADSPA=0\n    JUCE_PLUGINHOST_LV2=1/' CMakeLists.txt
# Debian's JUCE takes its codecs and image libraries from the system, so link them.
sed -i 's/    juce::juce_recommended_warning_flags)/    juce::juce_recommended_warning_flags\n    FLAC vorbis vorbisfile vorbisenc ogg z png16 jpeg)/' CMakeLists.txt
cmake -S . -B "$out/build" -DPLUGINVAL_FETCH_JUCE=OFF -DCMAKE_BUILD_TYPE=Release >"$out/configure.log" 2>&1 \
  || { tail -20 "$out/configure.log" >&2; exit 1; }
cmake --build "$out/build" -j2 >"$out/build.log" 2>&1 || { grep -m10 -E "error" "$out/build.log" >&2; exit 1; }
echo "$bin"
