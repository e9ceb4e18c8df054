#!/bin/sh
# Renders the PNG sizes of the icon from data/icons/trackette.svg (needs rsvg-convert, from
# librsvg2-bin). The PNGs are kept in the repository, so building needs no renderer.
set -eu
cd "$(dirname "$0")/../data/icons"
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" trackette.svg -o "${size}x${size}/trackette.png"
done
