#!/bin/sh
# Installs the Debian package on a clean machine: a fresh Debian tree (mmdebstrap, the running
# release) into which `apt-get install ./trackette_*.deb` pulls the package's dependencies; then
# runs the installed programs there: --version, a simulated card and its listing.
# Usage: scripts/check-deb-install.sh [PACKAGE.deb]   (default: build-deb/trackette_*.deb; root)
set -eu
cd "$(dirname "$0")/.."
if [ $# -ge 1 ]; then deb=$1; else deb=$(ls build-deb/trackette_*.deb | head -n 1); fi
deb=$(realpath "$deb")
name=$(basename "$deb")
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
command -v mmdebstrap >/dev/null || { echo "needs mmdebstrap (apt-get install mmdebstrap)"; exit 1; }
mmdebstrap --variant=apt --quiet \
  --customize-hook="copy-in $deb /tmp" \
  --customize-hook="chroot \"\$1\" sh -c 'apt-get install -y -q /tmp/$name >/dev/null'" \
  --customize-hook='chroot "$1" trackette-cli --version' \
  --customize-hook='chroot "$1" trackette --version' \
  --customize-hook='chroot "$1" sh -c "cd /tmp && trackette-cli simulate card --groups 2,1 card.img"' \
  --customize-hook='chroot "$1" sh -c "cd /tmp && trackette-cli card list card.img"' \
  "$suite" "$root"
echo "$name installs and runs on a clean $suite tree"
