#!/usr/bin/env bash
# Installs what is missing, builds the project in BUILD_DIR (default:
# build) and runs every test. TORVEK_SANITIZE=ON builds with
# AddressSanitizer and UBSan; TORVEK_WERROR=ON makes warnings errors;
# TORVEK_BENCH (AUTO, ON, OFF) says whether the benchmarks are built.
# Under TORVEK_NO_SKIPS=1 a test that cannot run fails instead of
# skipping, and a skip that comes some other way fails the run.
# TORVEK_DEPS_INSTALLED=1 leaves out the install step (CI runs it once).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${TORVEK_DEPS_INSTALLED:-0}" = 1 ] || scripts/install-deps.sh
build=${1:-build}
cmake -S . -B "$build" -DTORVEK_SANITIZE="${TORVEK_SANITIZE:-OFF}" -DTORVEK_WERROR="${TORVEK_WERROR:-OFF}" \
  -DTORVEK_BENCH="${TORVEK_BENCH:-AUTO}" >/dev/null
cmake --build "$build" -j"$(nproc)"
# The sanitizer build's leak check leaves out what libfuse3 keeps to itself.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
log=ctest.log
status=0
ctest --output-on-failure -j"$(nproc)" 2>&1 | tee "$log" || status=$?
if [ "${TORVEK_NO_SKIPS:-0}" != 0 ] && grep -q '(Skipped)' "$log"; then
  echo "TORVEK_NO_SKIPS is set and tests were skipped:" >&2
  grep '(Skipped)' "$log" >&2
  status=1
fi
exit "$status"
