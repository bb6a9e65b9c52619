#!/usr/bin/env bash
# The setup dialogue of tolvarin.exe in Wine's console, in an 80x25 tmux
# pane: keys sent with tmux, the screen read back, each step waited for by
# polling within a bound. Usage: console_dialogue_test.sh WINE-RUN PREFIX EXE
# Exits 77 (skipped) without tmux.
set -u
wine_run=$1 prefix=$2 exe=$3
command -v tmux >/dev/null || { echo "skipped: no tmux"; exit 77; }

dir=$(mktemp -d)
socket=tolvarin-windows-$$
tmux_() { tmux -L "$socket" "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

tmux_ -f /dev/null new-session -d -s dialogue -x 80 -y 25 \
  "cd '$dir' && exec '$wine_run' '$prefix' '$exe' /SET" || exit 1

# Row N of the pane (1-based) without the blanks at its end.
row() { tmux_ capture-pane -p -t dialogue | sed -n "${1}p" | sed 's/ *$//'; }
cursor() { tmux_ display -p -t dialogue '#{cursor_y},#{cursor_x}'; }

# wait_for ROW TEXT [CURSOR]: until row ROW reads TEXT (and the cursor,
# 0-based "row,col", stands at CURSOR), for at most 30 seconds.
wait_for() {
  local n=$1 want=$2 at=${3:-}
  for _ in $(seq 300); do
    if [ "$(row "$n")" = "$want" ] && { [ -z "$at" ] || [ "$(cursor)" = "$at" ]; }; then return 0; fi
    sleep 0.1
  done
  echo "row $n: wanted '$want'${at:+ with the cursor at $at}; the screen, cursor at $(cursor):"
  tmux_ capture-pane -p -t dialogue
  exit 1
}

# wait_at ROW PREFIX [CURSOR]: as wait_for, for a row that starts with
# PREFIX and ends in a glyph the pane may show in more than one way.
wait_at() {
  local n=$1 want=$2 at=${3:-} now
  for _ in $(seq 300); do
    now=$(row "$n")
    if [ "${now#"$want"}" != "$now" ] && { [ -z "$at" ] || [ "$(cursor)" = "$at" ]; }; then return 0; fi
    sleep 0.1
  done
  echo "row $n: wanted '$want...'${at:+ with the cursor at $at}; the screen, cursor at $(cursor):"
  tmux_ capture-pane -p -t dialogue
  exit 1
}

keys() { tmux_ send-keys -t dialogue "$@"; }

question="Are you running a MULTI-NODE system (Y/N/Q)?"
menu="Do you wish to: Add, Edit a record, List records or Quit?"
add="Path of CALLER's log #1?"

wait_for 1 "$question" "0,45"
keys y Enter
wait_for 3 "$menu" "2,58"
keys a Enter
wait_for 5 "$add" "4,25"
# Typed in lower case and shown in upper case; Backspace takes the last
# character back; an arrow is an extended key, which the field takes as
# character 0 and its scan code (75, K).
keys -l 'c:\bbz'
keys BSpace
wait_for 5 "$add C:\\BB" "4,30"
keys Left
wait_for 5 "$add C:\\BB K" "4,32"
keys -l x
wait_for 5 "$add C:\\BB KX" "4,33"
# Wine's console gives Esc as a key event with no character: known by its
# virtual key, it is stored as on Linux (and shown as its glyph).
keys Escape
wait_at 5 "$add C:\\BB KX" "4,34"
keys Enter
wait_for 3 "$menu" "2,58"
keys l Enter
wait_at 1 "Caller's Log #1: C:\\BB KX"
wait_for 2 "Press <ENTER> to continue..."
keys Enter
wait_for 3 "$menu"
keys q Enter
wait_for 1 "$question"
keys q Enter
for _ in $(seq 300); do
  tmux_ has-session -t dialogue 2>/dev/null || break
  sleep 0.1
done
if tmux_ has-session -t dialogue 2>/dev/null; then
  echo "the program did not end after Quit"
  exit 1
fi

want=$(mktemp)
printf 'C:\\BB\0KX\033%41s' '' >"$want"
if ! cmp "$want" "$dir/TOLVARIN.SET"; then
  od -c "$dir/TOLVARIN.SET"
  rm -f "$want"
  exit 1
fi
rm -f "$want"
echo "the dialogue ran in Wine's console"
