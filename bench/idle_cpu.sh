#!/usr/bin/env bash
# What the launcher costs while nobody uses it, measured the way a user's machine sees it: the real program
# on the demo catalog (scripts/run) in a private X server with a window manager, its CPU time and its
# threads' wake-ups read from /proc, first with the main page open and nothing moving, then with the
# pointer resting on a card's button. No phone is plugged in, so no mirror runs.
#
#   bench/idle_cpu.sh [SECONDS]     each phase lasts SECONDS (default 30)
#
# Prints one line per phase: the share of one core and the wake-ups per second (context switches of all of
# the program's threads, voluntary and not).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps --test)" >&2; exit 1; }
done

display=
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${launcher:-}" ] && kill "$launcher" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

scripts/phone out >/dev/null
scripts/run >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 600 xdotool search --sync --onlyvisible --name '^ORVL$' | head -n 1)
launcher=$(xdotool getwindowpid "$window")
# The catalog, its pictures and the first animations settle before anything is counted.
sleep 5

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$launcher/stat"; }
switches() {
  cat /proc/"$launcher"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s}'
}
measure() {
  local label=$1 t0 c0 s0 t1 c1 s1
  t0=$(date +%s.%N) c0=$(cpu_ticks) s0=$(switches)
  sleep "$seconds"
  t1=$(date +%s.%N) c1=$(cpu_ticks) s1=$(switches)
  awk -v l="$label" -v c=$((c1 - c0)) -v hz="$ticks" -v s=$((s1 - s0)) -v t0="$t0" -v t1="$t1" \
    'BEGIN {w = t1 - t0; printf "%-28s %6.2f %% of one core  %6.1f wake-ups/s  over %.1f s\n", l, 100 * c / hz / w, s / w, w}'
}

eval "$(xdotool getwindowgeometry --shell "$window")"
# Park the pointer outside the window, then on the first card's "Open on PC" button: at the default
# 1080 px width the content column starts at 180 and the card's button row at 320 (logical pixels).
xdotool mousemove 1270 790
measure "main page, nothing moving"
xdotool mousemove $((X + 180 + 18 + 40)) $((Y + 60 + 42 + 218 + 18))
sleep 1
measure "pointer on a button"
