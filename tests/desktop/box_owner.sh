#!/bin/sh
# Under a window manager, in full screen and in a window, a message box shown while the game
# window exists (a missing font picture) is owned by that window, above it and focused, and
# SIGTERM ends the game and its box within a second.
# usage: box_owner.sh <quarvend> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3
. "$(dirname "$0")/../common/x11.sh"

caption="Vendrasco: Quarvend"
# Windows titled $caption, decimal ids; the game's is the one with the program's class.
titled() {
  xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\": (" | awk '{print $1}' |
    for id in $(cat); do echo $((id)); done
}
game_window() {
  for id in $(titled); do
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"quarvend"' && echo "$id" && return
  done
}
box_window() {
  for id in $(titled); do
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"quarvend"' || { echo "$id"; return; }
  done
}

start_x wm
for mode in "full screen" window; do
  make_run_folder
  [ "$mode" = window ] || rm -f dat/window.dat
  rm -f interface/Font1E.tga
  env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$exe" > "$work/game.log" 2>&1 &
  game_pid=$!
  box=""
  for _ in $(seq 1 600); do
    main=$(game_window)
    box=$(box_window)
    [ -n "$main" ] && [ -n "$box" ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$main" ] && [ -n "$box" ] || { cat "$work/game.log" >&2; fail "$mode: no game window and box"; }
  sleep 1
  owner=$(xprop -id "$box" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# //p')
  [ -n "$owner" ] && [ $((owner)) -eq "$main" ] ||
    fail "$mode: the box ($box) is not owned by the game window ($main): ${owner:-no owner}"
  below=$(stacking | grep -n -x "$main" | cut -d: -f1)
  above=$(stacking | grep -n -x "$box" | cut -d: -f1)
  [ -n "$below" ] && [ -n "$above" ] && [ "$above" -gt "$below" ] ||
    fail "$mode: the box ($box) is not above the game ($main): $(stacking | tr '\n' ' ')"
  [ "$(active)" = "$box" ] || fail "$mode: the box does not have the focus (active $(active))"
  echo "desktop: $mode: the box is owned by the game window, above it and focused"

  kill -TERM "$game_pid"
  wait_end "$game_pid" 1 || fail "$mode: SIGTERM with the box open: still running after a second"
  game_pid=""
  sleep 0.2
  [ -z "$(titled)" ] || fail "$mode: the box outlived the game"
done
