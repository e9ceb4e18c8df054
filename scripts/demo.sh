#!/bin/sh
# Builds the program and shows what it reads from a small sample recording.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
mkdir -p out
sample=out/sample.avi
if [ ! -f "$sample" ]; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30 \
    -f lavfi -i sine=sample_rate=16160 -t 3 -c:v mjpeg -c:a adpcm_ima_wav "$sample"
fi
build/trackette-cli info "$sample"
