#!/bin/sh
# Installs every Debian package Trackette needs to build, run and test.
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS="
  cmake ninja-build g++ clang pkg-config ccache clang-format libclang-rt-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libfreetype-dev libfontconfig-dev
  fonts-liberation fonts-dejavu-core fonts-droid-fallback libsdl2-dev libpng-dev zlib1g-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libjs-leaflet
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg dosfstools mtools libimage-exiftool-perl gpsbabel libxml2-utils xvfb
  libjpeg-turbo-progs python3 nlohmann-json3-dev libcli11-dev
  help2man desktop-file-utils appstream libsystemd-dev dbus-daemon mmdebstrap
"
# Skip the package manager entirely when everything is already present.
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi
