#!/usr/bin/env bash
# Builds the boot-sector fuzz target with clang (libFuzzer, AddressSanitizer,
# UBSan) in its own build directory and runs it for SECONDS (default 30).
# Exits non-zero when the fuzzer finds a crash, a sanitizer report or a
# broken invariant; the input that did it is left in BUILD_DIR/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${TORVEK_FUZZ_BUILD:-build-fuzz}
mkdir -p "$build/corpus" "$build/artifacts"

common=(-std=c++20 -g -O1 -Wall -Wextra -I. -fno-omit-frame-pointer)
clang++ "${common[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  tests/fuzz/boot_sector_fuzz.cpp platform/disk/fat.cpp -o "$build/boot_sector_fuzz"
clang++ "${common[@]}" tests/fuzz/boot_sector_seeds.cpp tests/fixtures/floppy_image.cpp \
  -o "$build/boot_sector_seeds"

"$build/boot_sector_seeds" "$build/corpus"
"$build/boot_sector_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/corpus"
