#!/bin/sh
# Builds the libFuzzer targets with clang and runs one of them for a bounded time.
#   scripts/fuzz.sh avi_decoder_fuzz 300
set -eu
cd "$(dirname "$0")/.."
target=${1:-avi_decoder_fuzz}
seconds=${2:-120}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRACKETTE_FUZZ=ON -DTRACKETTE_TESTS=OFF -DTRACKETTE_BENCH=OFF
cmake --build build-fuzz --target "$target"
mkdir -p "build-fuzz/corpus-$target"
seeds="fuzz/seeds/$target"
[ -d "$seeds" ] || seeds=""
# shellcheck disable=SC2086
build-fuzz/fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix=build-fuzz/ "build-fuzz/corpus-$target" $seeds
