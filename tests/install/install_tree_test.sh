#!/bin/sh
# Installs the build into a temporary prefix and checks the tree: the programs run from there,
# the man pages, the bash completion (run in bash), the desktop entry, the icon and the metainfo,
# the last two accepted by their validators. Exits 77 (skipped) when a validator is missing and
# everything else passed.
set -eu
build=$1
with_gui=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*"
  exit 1
}
app=org.trackette.Trackette
files="bin/trackette-cli bin/trackette-cli-full
  share/bash-completion/completions/trackette-cli
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml
  share/icons/hicolor/scalable/apps/$app.svg lib/udev/rules.d/60-trackette-sd-readers.rules"
for size in 16 32 48 64 128 256; do
  files="$files share/icons/hicolor/${size}x${size}/apps/$app.png"
done
if command -v help2man >/dev/null; then files="$files share/man/man1/trackette-cli.1"; fi
if [ "$with_gui" = 1 ]; then
  files="$files bin/trackette"
  if command -v help2man >/dev/null; then files="$files share/man/man1/trackette.1"; fi
fi
for f in $files; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done

# The installed front finds the installed full program beside it.
"$prefix/bin/trackette-cli" --version | grep -qx "trackette-cli [0-9.]*" || fail "--version"
"$prefix/bin/trackette-cli" card --help | grep -q "backup" || fail "card --help"

# The man pages hold the programs' help.
if command -v help2man >/dev/null; then
  grep -q '^\.TH TRACKETTE-CLI "1"' "$prefix/share/man/man1/trackette-cli.1" || fail "man .TH"
  grep -q 'simulate' "$prefix/share/man/man1/trackette-cli.1" || fail "man page lacks commands"
  # Every command has a subsection with its own help, as the program prints it.
  page="$prefix/share/man/man1/trackette-cli.1"
  for command in "card backup" trips "simulate card"; do
    grep -q "^\.SS \"trackette-cli $command\"$" "$page" || fail "man page lacks $command"
  done
  sed -n '/^\.SS "trackette-cli card backup"$/,/^\.fi$/p' "$page" | grep -q -- '--overwrite' ||
    fail "man page lacks the options of card backup"
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
  fi
fi

# The completion completes commands and options in bash itself.
got=$(bash -c '. "$1"; COMP_WORDS=(trackette-cli card bac); COMP_CWORD=2; _trackette_cli
  echo "${COMPREPLY[*]}"; COMP_WORDS=(trackette-cli card backup E --ov); COMP_CWORD=4
  _trackette_cli; echo "${COMPREPLY[*]}"' sh "$prefix/share/bash-completion/completions/trackette-cli")
[ "$got" = "backup
--overwrite" ] || fail "completion gave: $got"

# The PNG icons are PNG files of their size.
for size in 16 48 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png"
  head -c 8 "$png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || fail "$png is no PNG"
  width=$(od -An -tu1 -j 16 -N 4 "$png" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  [ "$width" = "$size" ] || fail "$png is $width wide"
done
grep -q "MimeType=video/x-msvideo;" "$prefix/share/applications/$app.desktop" || fail "MimeType"

skipped=0
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop entry"
else
  echo "SKIP: no desktop-file-validate"
  skipped=1
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" || fail "metainfo"
else
  echo "SKIP: no appstreamcli"
  skipped=1
fi
[ "$skipped" = 0 ] || exit 77
echo "installed tree complete"
