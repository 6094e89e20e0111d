#!/usr/bin/env bash
# The long benchmarks, run by hand (CI builds them and runs none): the
# durable dump into a journaled ext4 of its own against tr + sync -f and
# dd iflag=direct conv=fsync, the full-screen read (the real binary on a
# pseudo-terminal) against torvek dump in pairs, and the 1 GiB phrase
# search against grep -c -i -F. Needs root (loop mounts), about 10 GiB
# free under $TMPDIR, 2 GiB of memory in /dev/shm and some minutes. BUILD_DIR
# (default: build) is built with the benchmarks first; TORVEK_BINARY=PATH
# measures another torvek binary's dump in the same run (an older build,
# for figures before and after). The repetitions of the benchmarks are
# interleaved, so that a disk that other work slows for a while slows a
# tool and its baseline alike.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DTORVEK_BENCH=ON >/dev/null
cmake --build "$build" -j6 --target durable_dump_bench search_gib_bench torvek
"$build"/bench/durable_dump_bench --benchmark_color=false --benchmark_enable_random_interleaving=true
"$build"/bench/search_gib_bench --benchmark_color=false --benchmark_enable_random_interleaving=true
