#!/bin/sh
# Builds the test configuration (ASan + UBSan), runs every test and checks the formatting.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRACKETTE_SANITIZE=ON
cmake --build build-test
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-test --output-on-failure -j2
./scripts/check-format.sh
