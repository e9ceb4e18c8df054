#!/bin/sh
# Builds and tests two configurations: the test configuration (ASan + UBSan) and the optimised
# release configuration that the run command builds (with the tests switched on, since optimisers
# find faults that debug builds hide), runs every test in both and checks the formatting.
set -eu
cd "$(dirname "$0")/.."
# The benchmarks are built (and so compiled) by the release configuration.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRACKETTE_SANITIZE=ON -DTRACKETTE_BENCH=OFF
cmake --build build-test
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-test --output-on-failure -j2
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACKETTE_TESTS=ON
cmake --build build-release
ctest --test-dir build-release --output-on-failure -j2
./scripts/check-format.sh
