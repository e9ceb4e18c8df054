#!/bin/sh
# Installs what the program needs, builds it, makes a demo card with the recorder simulator when
# there is none, and starts the desktop program on it. Without a display it says so and plays the
# demo card headlessly instead.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
mkdir -p out
card=out/card.img
[ -f "$card" ] || build/trackette-cli simulate card "$card"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); playing the demo card headlessly"
  exec build/trackette-cli play --card "$card" --seconds 6
fi
exec build/trackette --card "$card"
