#!/bin/sh
# Clip export speed against a peer in one run: `trackette-cli clip` of a simulated MJPEG recording
# into H.264 + AAC (libx264 veryfast, two threads) against `ffmpeg -threads 2` transcoding the same
# span of the same file with the same encoders and preset. Prints the wall seconds of each and
# the rate ratio (ffmpeg's seconds over ours: 1 = as fast, above 1 = faster).
# Usage: bench/clip_ratio.sh [BUILD_DIR] (default build; a Release build gives meaningful figures).
# CLIP_SECONDS sets the span (default 20), CLIP_SIZE the picture size (default 1280x720),
# CLIP_RUNS the runs of each, of which the fastest counts (default 3).
set -eu
build="${1:-build}"
cli="$build/trackette-cli"
seconds="${CLIP_SECONDS:-20}"
runs="${CLIP_RUNS:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"

# Wall seconds of the fastest of $runs runs of a command.
fastest() {
  python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs = int(sys.argv[1])
best = None
for _ in range(runs):
    start = time.monotonic()
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    took = time.monotonic() - start
    best = took if best is None else min(best, took)
print("%.3f" % best)
PY
}

"$cli" simulate file --seconds "$seconds" --size "${CLIP_SIZE:-1280x720}" "$work/rec.avi" >/dev/null
ours=$(fastest "$cli" clip "$work/rec.avi" --from 0 --to "$seconds" -o "$work/ours.mp4")
peer=$(fastest ffmpeg -v error -y -threads 2 -i "$work/rec.avi" -t "$seconds" -threads 2 -c:v libx264 \
  -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -ar 16000 -b:a 64k "$work/peer.mp4")
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/ours.mp4")
echo "clip    trackette-cli clip ${ours}s  ffmpeg -threads 2 ${peer}s  ($frames frames)"
echo "clip    rate ratio (ffmpeg seconds / ours): $(echo "scale=3; $peer / $ours" | bc -l)"
