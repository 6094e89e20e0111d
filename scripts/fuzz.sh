#!/usr/bin/env bash
# Builds the fuzz targets (the boot-sector parser, the rescue map's parser)
# through CMake with clang (libFuzzer, AddressSanitizer, UBSan) in their own
# build directory and runs each for SECONDS (default 30) from its seed
# corpus. Exits non-zero when the fuzzer
# finds a crash, a sanitizer report or a broken invariant; the input that
# did it is left in BUILD_DIR/artifacts. TORVEK_WERROR=ON makes warnings
# errors, as in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${TORVEK_FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTORVEK_FUZZ=ON -DTORVEK_SANITIZE=ON -DTORVEK_BENCH=OFF \
  -DTORVEK_WERROR="${TORVEK_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target boot_sector_fuzz boot_sector_seeds map_text_fuzz map_text_seeds

for target in boot_sector map_text; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/artifacts"
  "$build/tests/fuzz/${target}_seeds" "$corpus"
  "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/" "$corpus"
done
