#!/bin/sh
# Builds the program, records a short sample with the recorder simulator, and shows what the
# program reads from it.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
mkdir -p out
sample=out/sample.avi
if [ ! -f "$sample" ]; then
  build/trackette-cli simulate file --seconds 5 "$sample"
fi
build/trackette-cli info "$sample"
