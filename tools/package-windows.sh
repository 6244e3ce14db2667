#!/usr/bin/env bash
# Builds the Windows installer and the portable archive from the cross-built deliverables (tools/build-windows.sh)
# into build/windows/packages.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/build-windows.sh Borstenspiel_Installer Borstenspiel_PortableArchive
for package in build/windows/packages/*-setup.exe build/windows/packages/*.zip; do
    echo "Windows package: $package ($(du -h "$package" | cut -f1))"
done
