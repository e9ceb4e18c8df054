#!/bin/sh
# Builds the Debian package in build-deb/ (a Release build): build-deb/trackette_VERSION_ARCH.deb.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRACKETTE_TESTS=OFF \
  -DTRACKETTE_BENCH=OFF >/dev/null
nice -n 10 cmake --build build-deb -j"${JOBS:-1}"
(cd build-deb && cpack -G DEB)
