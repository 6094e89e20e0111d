#!/usr/bin/env bash
# Installs what is missing, builds the project in BUILD_DIR (default:
# build) and runs every test. TORVEK_SANITIZE=ON builds with
# AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${1:-build}
cmake -S . -B "$build" -DTORVEK_SANITIZE="${TORVEK_SANITIZE:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
