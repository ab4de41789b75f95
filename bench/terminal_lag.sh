#!/bin/sh
# How far a slow terminal behind tmux shows the viewer's pictures behind the
# ones written, and whether the pictures stop when the run ends: xterm as a
# VT340 on a virtual X server, pinned to one core that a busy loop shares,
# tmux (passthrough allowed) in it and the viewer (the turning torus, a
# scripted key after FRAMES frames) in tmux under strace. Each picture's
# primary attributes query is answered by xterm once it has parsed the
# picture, so the time from a picture's write to its answer's read is how far
# the shown picture is behind. After the run, the screen is read every 50 ms
# for 3 s: the last change says how long pictures went on over the shell.
#
#   bench/terminal_lag.sh VIEWER [CORE] [FRAMES] [BUSY_LOOPS]
#
# Needs Xvfb, xterm, tmux, xdotool, ImageMagick's import and strace. A viewer that asks no
# questions (an older build) gives the end figure only.
set -eu
viewer=$(realpath "$1")
core=${2:-11}
frames=${3:-1000}
busy_loops=${4:-1}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mktemp -d /tmp/terminal-lag-XXXXXX)
cp "$source_dir/objects/torus.v10" "$folder/"
printf 'set -g allow-passthrough on\nset -g status off\n' > "$folder/tmux.conf"
cat > "$folder/run.sh" <<EOF
cd '$folder'
LORQUITH_DISPLAY=terminal LORQUITH_FRAMES=$frames strace -f -tt -s 200 -e trace=write,read -o strace.txt '$viewer' 2> err.txt
date +%s.%N > ended
sleep 600
EOF

Xvfb -displayfd 3 -screen 0 1280x1024x24 3> "$folder/display" 2> /dev/null &
xvfb=$!
hogs=
cleanup() {
  tmux -S "$folder/tmux.socket" kill-server 2> /dev/null || true
  for hog in $hogs; do kill "$hog" 2> /dev/null || true; done
  kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT
while [ ! -s "$folder/display" ]; do sleep 0.1; done
DISPLAY=:$(cat "$folder/display")
export DISPLAY

for _ in $(seq "$busy_loops"); do
  taskset -c "$core" sh -c 'while :; do :; done' &
  hogs="$hogs $!"
done
taskset -c "$core" xterm -ti vt340 -bg black -fg white -geometry 160x60+0+0 -e \
  tmux -S "$folder/tmux.socket" -f "$folder/tmux.conf" new-session "sh $folder/run.sh" &
window=$(xdotool search --sync --onlyvisible --class xterm | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1
xdotool type --delay 20 'torus.v10
'
while [ ! -s "$folder/ended" ]; do sleep 0.05; done

# The screen after the end, about every 50 ms (a screenshot takes some of
# that) for 3 s: the time of its last change.
ended=$(cat "$folder/ended")
last_change=$ended
previous=
shots=0
while [ "$(echo "$(date +%s.%N) - $ended < 3" | bc)" = 1 ]; do
  now=$(date +%s.%N)
  shot=$(import -window root -depth 8 rgb:- | md5sum)
  shots=$((shots + 1))
  if [ -n "$previous" ] && [ "$shot" != "$previous" ]; then last_change=$now; fi
  previous=$shot
  sleep 0.05
done
echo "the screen last changed $(echo "$last_change - $ended" | bc) s after the viewer ended ($shots screenshots in 3 s)"

# Pictures written (writes of more than 1000 bytes, from their start) and
# answers read (when the read returned), in order.
python3 - "$folder/strace.txt" <<'PY'
import re, sys
def seconds(stamp):
    h, m, s = stamp.split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)
written, answered = [], []
for line in open(sys.argv[1]):
    fields = line.split(None, 2)
    if len(fields) < 3:
        continue
    when, call = seconds(fields[1]), fields[2]
    size = re.match(r'write\(1, ".*"(?:\.\.\.)?, (\d+)', call)
    if size and int(size.group(1)) > 1000:
        written.append(when)
    text = re.match(r'(?:read\(0, |<\.\.\. read resumed>)"(.*)"', call)
    if text and written:
        answered.extend([when] * text.group(1).count("\\33[?6"))
if not answered:
    print(f"{len(written)} pictures written, no answers read")
    sys.exit()
lags = [a - w for w, a in zip(written, answered)]
span = written[-1] - written[0]
half = [a - w for w, a in zip(written, answered) if w - written[0] > span / 2]
print(f"{len(written)} pictures written in {span:.1f} s ({(len(written) - 1) / span:.1f} a second), "
      f"{len(answered)} answered; behind by {sum(lags) / len(lags):.3f} s on average, {max(lags):.3f} s at worst, "
      f"{sum(half) / max(len(half), 1):.3f} s over the second half")
PY
echo "(strace and the run's files in $folder)"
