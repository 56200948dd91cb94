#!/bin/sh
# CPU and wake-ups of the real program while it waits, on a terminal in
# tmux: during the title screens (16 s of timed waits) and at the key
# prompt of the case catalogue (10 s).
#   bench/wait_cpu.sh PLAY_DIRECTORY PROGRAM
# prints "NAME VALUE" lines: title_cpu_percent (from utime+stime),
# title_cpu_percent_ns (from the scheduler's nanoseconds), title_wakeups_per_s,
# prompt_wakeups and prompt_cpu_ms over 10 s; at the prompt, the program's
# memory from /proc/PID/smaps_rollup: private_dirty_kb (what each further
# learner of a class costs for certain: relocated data, heap, stack),
# uss_kb (all its private pages) and pss_kb.
set -eu
play=$1
program=$2
socket="wardround-bench-$$"
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT INT TERM

tmux_ -f /dev/null new-session -d -x 80 -y 25 "cd '$play' && exec '$program'"
pid=$(tmux_ list-panes -F '#{pane_pid}')
hz=$(getconf CLK_TCK)

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
cpu_ns() { awk '{ print $1 }' "/proc/$pid/schedstat"; }
switches() {
  awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status"
}
check_alive() {
  [ -d "/proc/$pid" ] || { echo "wait_cpu: the program ended early" >&2; exit 1; }
}

# The title: from 1 s to 15 s after the start, well inside its 16 s.
sleep 1
check_alive
t0=$(ticks); n0=$(cpu_ns); s0=$(switches)
sleep 14
check_alive
t1=$(ticks); n1=$(cpu_ns); s1=$(switches)
awk -v d="$((t1 - t0))" -v hz="$hz" 'BEGIN { printf "title_cpu_percent %.3f\n", 100 * d / hz / 14 }'
awk -v d="$((n1 - n0))" 'BEGIN { printf "title_cpu_percent_ns %.3f\n", 100 * d / 1e9 / 14 }'
awk -v d="$((s1 - s0))" 'BEGIN { printf "title_wakeups_per_s %.1f\n", d / 14 }'

# The catalogue: once the title and the drawers' animation are over, the
# program waits for a key.
sleep 2
before=$(switches)
for _ in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.5
  now=$(switches)
  [ "$now" = "$before" ] && break
  before=$now
done
check_alive
if ! tmux_ capture-pane -p | grep -q .; then
  echo "wait_cpu: nothing on the screen at the prompt" >&2
  exit 1
fi
n0=$(cpu_ns); s0=$(switches)
sleep 10
check_alive
n1=$(cpu_ns); s1=$(switches)
echo "prompt_wakeups $((s1 - s0))"
awk -v d="$((n1 - n0))" 'BEGIN { printf "prompt_cpu_ms %.3f\n", d / 1e6 }'
awk '/^Private_Dirty:/ { d = $2 } /^Private_Clean:/ { c = $2 } /^Pss:/ { p = $2 }
  END { print "private_dirty_kb " d; print "uss_kb " c + d; print "pss_kb " p }' "/proc/$pid/smaps_rollup"
