#!/usr/bin/env bash
# Checks that code compiled for AVX2 runs only where the processor has AVX2: a translation unit compiled for it
# (voice/EightLaneVoices.cpp, and tests/EightLaneOperations.cpp in the test program) may define, for the linker to
# share, no code but what carries "avx2::" in its name (its lane type or namespace); otherwise an inline function the whole program shares could come from there,
# and a processor without AVX2 would stop on it. (Shared data, such as a class's type information, holds no
# instructions.) And in each built program or library, only functions with "avx2::" in their names may hold AVX
# instructions (VEX-encoded, named v... by the disassembler), besides the Windows builds' FLAC codec, linked in
# statically, whose functions for AVX2 and FMA say so in their names and are chosen by its own processor check.
#
#   tools/check-instruction-sets.sh --object EightLaneVoices.cpp.o [--object ...] [--binary FILE ...]
#
# BORSTENSPIEL_BINUTILS_PREFIX names the tools' prefix for cross-built files (x86_64-w64-mingw32-).
set -euo pipefail

prefix=${BORSTENSPIEL_BINUTILS_PREFIX:-}
objects=()
binaries=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --object) objects+=("$2"); shift 2 ;;
    --binary) binaries+=("$2"); shift 2 ;;
    *) echo "usage: $0 --object FILE [--object FILE ...] [--binary FILE ...]" >&2; exit 2 ;;
    esac
done
if [[ ${#objects[@]} -eq 0 ]]; then
    echo "$0: no object to check" >&2
    exit 2
fi

status=0
for object in "${objects[@]}"; do
    # Code the linker may share: global or weak symbols in a text section.
    shared=$("${prefix}nm" -C --defined-only "$object" |
        awk '$2 ~ /^[TW]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' | grep -v -e 'avx2::' || true)
    count=$("${prefix}nm" -C --defined-only "$object" | grep -c 'avx2::' || true)
    if [[ -n "$shared" ]]; then
        echo "FAIL $object defines for sharing, compiled for AVX2:" >&2
        echo "$shared" | sed 's/^/    /' >&2
        status=1
    elif [[ "$count" -eq 0 ]]; then
        echo "FAIL $object defines nothing of the eight lanes" >&2
        status=1
    else
        echo "ok   $object: $count symbols, all of them avx2::"
    fi
done

for binary in "${binaries[@]}"; do
    # Every function and whether it holds an AVX instruction; print those that do.
    report=$("${prefix}objdump" -d -C --no-show-raw-insn "$binary" | awk '
        /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
        /^ *[0-9a-f]+:\t/ {
            split($0, parts, "\t")
            if (parts[2] ~ /^v[a-z0-9]+ / || parts[2] ~ /%ymm/) avx[name] = 1
        }
        END { for (n in avx) print n }')
    withAvx=$(echo "$report" | grep -c 'avx2::' || true)
    stray=$(echo "$report" | grep -v -e 'avx2::' -e '^$' -E -e '^FLAC__[a-z_0-9]+_(avx2|fma)(_lag_[0-9]+)?$' || true)
    if [[ -n "$stray" ]]; then
        echo "FAIL $binary has AVX instructions outside the eight lanes:" >&2
        echo "$stray" | sed 's/^/    /' >&2
        status=1
    elif [[ "$withAvx" -eq 0 ]]; then
        echo "FAIL $binary has no eight-lane code" >&2
        status=1
    else
        echo "ok   $binary: AVX instructions in $withAvx functions, all of them avx2::"
    fi
done
exit "$status"
