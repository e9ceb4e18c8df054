#!/bin/sh
# Installs what the program needs, builds it, makes a demo card with the recorder simulator when
# there is none, and starts the desktop program on it. Without a display it says so and plays the
# demo card headlessly instead.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
mkdir -p out
# The demo card: three groups of 10-second recordings (over a minute of video), among them a
# two-camera recording (slot 2), a half-height one (slot 4), a locked one (slot 1) and one that a
# power cut damaged (slot 6); every recording's drive has a hard braking (a G-sensor event).
card=out/demo-card.img
[ -f "$card" ] || build/trackette-cli simulate card --groups 3,3,2 --seconds 10 --two-camera 2 \
  --half-height 4 --lock 1 --power-cut 6 "$card"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); playing the demo card headlessly"
  echo "run: at five times normal speed for 15 seconds"
  exec build/trackette-cli play --card "$card" --speed 8 --seconds 15
fi
exec build/trackette --card "$card"
