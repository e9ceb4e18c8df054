#!/bin/sh
# Writes a help2man include file whose COMMANDS section holds the help of every command of the
# command-line program (those its help lists under "Subcommands:", and theirs in turn), so that
# the man page documents each command's options and example, not only the top level.
# Usage: man_commands.sh PROGRAM OUT
set -eu
program=$1
out=$2

# The command names a help text lists under "Subcommands:".
subcommands() {
  # shellcheck disable=SC2086 # the command path is words
  "$program" $1 --help | awk '/^Subcommands:$/ { listing = 1; next }
    listing && /^  [^ ]/ { print $1; next }
    { listing = 0 }'
}

# One command's help as roff: a subsection, the text as it is printed (no filling), with the
# characters roff reads as requests or escapes made plain.
section() {
  printf '.SS "trackette-cli %s"\n.nf\n' "$1"
  # shellcheck disable=SC2086
  "$program" $1 --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
  printf '.fi\n'
}

walk() {
  for command in $(subcommands "$1"); do
    path="${1:+$1 }$command"
    section "$path"
    walk "$path"
  done
}

{
  printf '[COMMANDS]\n'
  printf 'Each command answers --help with the text below.\n'
  walk ""
} >"$out.tmp"
mv "$out.tmp" "$out"
