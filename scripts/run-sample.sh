#!/usr/bin/env bash
# Installs what is missing, builds torvek and starts it with drive A on
# the bundled sample floppy image and drive C on a folder for the output
# files (out/). TORVEK_DEPS_INSTALLED=1 leaves out the install step.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${TORVEK_DEPS_INSTALLED:-0}" = 1 ] || scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target torvek
mkdir -p out
exec build/app/torvek A=build/sample.img C=out
