#!/bin/sh
# Side-by-side measurements of the command line against a peer doing the same work, in one run:
#   backup    `card backup` of a simulated card against `dd bs=1M` copying the same recording
#             extents (header, movie data and index of each recording): rate ratio (1 = as fast)
#   play      CPU of `trackette-cli play` at normal speed against `ffmpeg -re` decoding and scaling
#             the same recording to the headless window's size: CPU ratio (1 = as costly)
#   start-up  CPU of `card list` and `info` against `head -c 4096` of the same file, and the shared
#             libraries each initialises
# Usage: bench/cli_ratios.sh [DIR...] (default build): the programs of each folder are measured in
# turn on the same card and recording (a Release build gives meaningful figures). CARD_GROUPS and
# CARD_SECONDS size the card (default 4 recordings of 20 seconds).
set -eu
[ $# -gt 0 ] || set -- build
cli="$1/trackette-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"

# CPU seconds (user + system) of a command, its output thrown away.
cpu() {
  python3 -c '
import resource, subprocess, sys
def used():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
before = used()  # the interpreter may have run children of its own
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print("%.4f" % (used() - before))' "$@"
}
# Wall seconds of a command.
wall() {
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
ratio() { echo "scale=3; $1 / $2" | bc -l; }


"$cli" simulate card --groups "${CARD_GROUPS:-4}" --seconds "${CARD_SECONDS:-20}" --quantiser 2 \
  "$work/card.img" >/dev/null
"$cli" simulate file --seconds 20 "$work/rec.avi" >/dev/null
# The extents: each recording from its header to the end of its index.
# The extents: each recording (an AVI on a 32 KiB cluster boundary of the recorder volume) from
# its header to the end of its index.
extents=$(python3 - "$work/card.img" <<'EOF'
import os, struct, sys
with open(sys.argv[1], "rb") as f:
    size = os.fstat(f.fileno()).st_size
    at = 0x8000000
    while at < size:
        try:
            data = os.lseek(f.fileno(), at, os.SEEK_DATA)
        except OSError:
            break
        at = max(at, data - data % 0x8000)
        f.seek(at)
        head = f.read(512)
        if head[:4] == b"RIFF" and head[8:12] == b"AVI ":
            index_at = at + 500 + struct.unpack_from("<I", head, 504)[0]
            f.seek(index_at)
            index = f.read(16)
            end = index_at + 16 + struct.unpack_from("<I", index, 12)[0]
            print(at, end - at)
            at = end - end % 0x8000
        at += 0x8000
EOF
)
for dir in "$@"; do
cli="$dir/trackette-cli"
echo "#### $dir"
echo "== backup against dd bs=1M over the same extents"
dd_copy() {
  echo "$extents" | while read -r at bytes; do
    dd if="$work/card.img" bs=1M iflag=skip_bytes,count_bytes skip="$at" count="$bytes" status=none
  done >"$work/dd.bin"
}
backup() {
  rm -rf "$work/out" && mkdir "$work/out"
  "$cli" card backup "$work/card.img" --all --out "$work/out"
}
bytes=$(echo "$extents" | awk '{ s += $2 } END { print s }')
# Best of three each, taken in turns, the page cache warm.
backup >/dev/null 2>&1
t_dd=1000000
t_backup=1000000
for _ in 1 2 3; do
  t=$(wall dd_copy)
  t_dd=$(echo "if ($t < $t_dd) $t else $t_dd" | bc -l)
  t=$(wall backup)
  t_backup=$(echo "if ($t < $t_backup) $t else $t_backup" | bc -l)
done
echo "bytes $bytes  dd ${t_dd}s  backup ${t_backup}s  backup rate / dd rate $(ratio "$t_dd" "$t_backup")"

echo "== play at normal speed against ffmpeg -re (decode and scale to 848x480)"
c_play=$(cpu "$cli" play "$work/rec.avi")
c_ffmpeg=$(cpu ffmpeg -hide_banner -loglevel error -re -threads 1 -i "$work/rec.avi" \
  -vf scale=848:480:flags=area,format=bgra -f null -)
echo "play ${c_play}s  ffmpeg -re ${c_ffmpeg}s  CPU ratio $(ratio "$c_play" "$c_ffmpeg")"

echo "== start-up: 20 runs each against head -c 4096 of the same file"
runs() {
  total=0
  for _ in $(seq 20); do total=$(echo "$total + $(cpu "$@")" | bc -l); done
  echo "$total"
}

for command in "card list $work/card.img" "info $work/rec.avi"; do
  c_peer=$(runs head -c 4096 "${command##* }")
  # shellcheck disable=SC2086
  c=$(runs "$cli" $command)
  # shellcheck disable=SC2086
  libs=$(LD_DEBUG=files "$cli" $command 2>&1 >/dev/null | grep -c 'calling init:' || true)
  echo "${command%% /*}: ${c}s CPU for 20 runs, head ${c_peer}s, ratio $(ratio "$c" "$c_peer"), \
$libs shared objects initialised"
done
done
