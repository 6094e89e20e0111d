#!/usr/bin/env bash
# Builds the fuzz targets (the boot-sector parser, the rescue map's parser,
# the file-system reader over small images)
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
cmake --build "$build" -j"$(nproc)" --target boot_sector_fuzz boot_sector_seeds map_text_fuzz map_text_seeds \
  files_walk_fuzz files_walk_seeds

# The file-system images are up to 2 MiB, an input of that size. The Sleuth
# Kit's library keeps a file's runs in a list it walks from the start for
# each one it adds and each block it reads, so a directory of thousands of
# extents on a small image takes it many seconds (known, in the library):
# a run counts as a hang after a minute.
for target in boot_sector map_text files_walk; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/artifacts"
  "$build/tests/fuzz/${target}_seeds" "$corpus"
  max_len=8192
  timeout=10
  [ "$target" = files_walk ] && max_len=$((2 * 1024 * 1024 + 1)) timeout=60
  "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$corpus"
done
