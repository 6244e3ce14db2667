#!/usr/bin/env bash
# Installs the Debian packages the instrument needs to build and test, only those that are missing.
# Run as root on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source          # the framework, with the VST3 interfaces
    libjack-jackd2-dev           # the standalone program plays through JACK as well as ALSA
    libgtest-dev                 # tests
    libbenchmark-dev valgrind    # speed benchmarks and instruction counts
    clang-format                 # the code style check
    fonts-open-sans              # stands in for "Segoe UI", the window's typeface, where that is not installed
    xvfb xauth                   # a display for the standalone program on headless machines
    jackd2                       # a JACK server on its dummy backend: an audio device for the standalone program's tests
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
