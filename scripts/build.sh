#!/bin/sh
# Builds the optimised program into build/.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACKETTE_TESTS=OFF
cmake --build build
