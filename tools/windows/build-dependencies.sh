#!/usr/bin/env bash
# Cross-builds the codec and image libraries the framework takes from the system, as static Windows
# libraries, from Debian's own source packages with Debian's patches applied: libogg, libvorbis, FLAC,
# libpng and libjpeg-turbo (zlib comes ready-made from libz-mingw-w64-dev).
# Usage: build-dependencies.sh FOLDER   (installs into FOLDER/install; a library already built there, as its
# stamp file FOLDER/<package>.built says, is not built again)
set -euo pipefail

folder=$(realpath -m "$1")
toolchain=$(realpath "$(dirname "$0")/mingw-w64.cmake")
install=$folder/install
mkdir -p "$folder/src" "$folder/build" "$install"

# Debian source packages and the CMake options that make them static Windows libraries with nothing extra.
packages=(libogg libvorbis flac libpng1.6 libjpeg-turbo)
declare -A options=(
    [libogg]="-DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF"
    [libvorbis]="-DBUILD_TESTING=OFF"
    [flac]="-DWITH_OGG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF
            -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_STACK_PROTECTOR=OFF -DENABLE_MULTITHREADING=OFF"
    [libpng1.6]="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
                 -DZLIB_ROOT=/usr/x86_64-w64-mingw32"
    [libjpeg-turbo]="-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF"
)

# The newest version of a source package whose files the archive still serves (a security update's files
# can be gone from the mirror while its index still lists it).
fetch() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -V -r -u); do
        local attempt=$folder/src/.attempt
        rm -rf "$attempt" && mkdir -p "$attempt"
        if (cd "$attempt" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
            echo "$version"
            return 0
        fi
    done
    echo "no source of $package could be fetched (is a deb-src entry configured? run tools/setup.sh --windows)" >&2
    return 1
}

# Runs a build step with its output appended to a log; on failure shows the log's end and stops.
logged() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }
}

for package in "${packages[@]}"; do
    stamp=$folder/$package.built
    if [[ -f $stamp ]]; then
        continue
    fi
    echo "Windows dependency: $package"
    version=$(fetch "$package")
    source=$(find "$folder/src/.attempt" -mindepth 1 -maxdepth 1 -type d | head -1)
    rm -rf "$folder/src/$package" && mv "$source" "$folder/src/$package" && rm -rf "$folder/src/.attempt"

    build=$folder/build/$package
    rm -rf "$build" "$build.log"
    # shellcheck disable=SC2086
    logged "$build.log" cmake -S "$folder/src/$package" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DBORSTENSPIEL_WINDOWS_DEPENDENCIES="$install" -DCMAKE_PREFIX_PATH="$install" \
        -DCMAKE_INSTALL_PREFIX="$install" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POLICY_DEFAULT_CMP0074=NEW ${options[$package]}
    logged "$build.log" cmake --build "$build" -j"$(nproc)"
    logged "$build.log" cmake --install "$build"

    if [[ $package == libjpeg-turbo ]]; then
        # The framework includes jpeglib.h with JPEG_INTERNALS, which needs the library's internal header,
        # and includes it after windows.h inside its own namespace, where jconfig.h leaves out the boolean
        # type because windows.h has declared it outside: declare it there unconditionally (the same type).
        cp "$folder/src/$package/jpegint.h" "$install/include/"
        sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
            "$install/include/jconfig.h"
        if grep -q __RPCNDR_H__ "$install/include/jconfig.h"; then
            echo "jconfig.h: the boolean declaration was not made unconditional" >&2
            exit 1
        fi
    fi
    echo "$version" >"$stamp"
done
