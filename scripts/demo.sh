#!/bin/sh
# Builds the program, records a short sample and a small card image with the recorder simulator,
# shows what the program reads from them, and plays the card headlessly.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
mkdir -p out
sample=out/sample.avi
card=out/card.img
[ -f "$sample" ] || build/trackette-cli simulate file --seconds 5 "$sample"
[ -f "$card" ] || build/trackette-cli simulate card "$card"
build/trackette-cli info "$sample"
build/trackette-cli card list "$card"
build/trackette-cli play --card "$card" --seconds 6
