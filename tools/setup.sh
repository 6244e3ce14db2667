#!/usr/bin/env bash
# Installs the Debian packages the instrument needs to build and test, only those that are missing.
# With --windows, also what the Windows build needs: the MinGW-w64 cross compilers, Wine, NSIS, and the source
# packages of the codec and image libraries (through a deb-src twin of the machine's Debian entry); with
# --release-checks, the LV2, package and metadata checkers; with --fuzz, clang with libFuzzer.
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
    python3-numpy python3-scipy python3-soundfile python3-aubio # the pig-call measures (tools/pigcalls) and their tests
)

# Extra groups, named on the command line: --windows for the Windows build and its checks under Wine,
# --release-checks for the validation and the Linux package (its build and its checks), --fuzz for the fuzz
# targets (tools/fuzz.sh).
windows=false
for group in "$@"; do
    case $group in
    --windows)
        windows=true
        packages+=(
            g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix   # the cross compilers, with POSIX threads
            binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev          # windres, the Windows headers and libraries
            libz-mingw-w64-dev                                      # zlib for Windows
            dpkg-dev                                                # unpacks and patches Debian source packages
            wine wine64                                             # runs the Windows checks
            nsis                                                    # builds the Windows installer
        )
        ;;
    --release-checks)
        packages+=(
            lilv-utils                               # lv2ls and lv2info read the LV2 bundle as hosts do
            lv2-dev                                  # LV2's own vocabulary bundles, so that lilv knows plug-in classes
            dpkg-dev                                 # dpkg-shlibdeps, which finds the package's dependencies
            lintian desktop-file-utils appstream     # the package's, the desktop entry's and AppStream's checks
            sox                                      # measures what the installed renderer wrote
            qtractor                                 # a CLAP host: its scanner lists the CLAP plug-in as the host does
        )
        ;;
    --fuzz)
        packages+=(
            clang libclang-rt-14-dev # the compiler, with libFuzzer and the sanitizers' runtimes
        )
        ;;
    *)
        echo "unknown group $group (--windows, --release-checks, --fuzz)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The Windows build cross-builds libraries from Debian's source packages: it needs source entries beside the
# binary ones. The machine's own Debian entries are copied with the type changed, so both come from the same
# archive.
sources_added=false
if $windows && ! apt-cache showsrc libogg 2>/dev/null | grep -q '^Version:'; then
    twin=/etc/apt/sources.list.d/borstenspiel-deb-src.sources
    : >"$twin"
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ $file == "$twin" ]] && continue
        sed -n 's/^Types: deb$/Types: deb-src/; p' "$file" >>"$twin"
        echo >>"$twin"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/borstenspiel-deb-src.list
    fi
    sources_added=true
fi

export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]})) || $sources_added; then
    apt-get update -qq
fi
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
