#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, twice:
#   1. the build users get (g++), warnings as errors;
#   2. the same suite built by clang with AddressSanitizer and UndefinedBehaviorSanitizer,
#      plus the fuzz targets, each for a bounded time and on its past crash inputs.
# `bash scripts/test.sh --quick` runs the first stage only.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ "$quick" = 1 ]; then bash scripts/install-deps.sh; else bash scripts/install-deps.sh --sanitize; fi
jobs="$(nproc)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "== build (g++, -Werror) and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNTEMAIL_WERROR=ON "${launcher[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

[ "$quick" = 1 ] && exit 0

echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets) and tests"
CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DVNTEMAIL_SANITIZE=ON -DVNTEMAIL_FUZZ=ON -DVNTEMAIL_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900
