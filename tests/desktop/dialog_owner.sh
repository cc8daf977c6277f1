#!/bin/sh
# Under a window manager, in full screen and in a window, Select Device (Ctrl+F2) opens above
# the game window with the focus,
# Escape gives the focus back to the game window, and SIGTERM ends the game within a second
# while the dialog is open.
# usage: dialog_owner.sh <quarvend> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3
. "$(dirname "$0")/../common/x11.sh"

# Waits up to two seconds for window $1 to have the focus.
wait_active() {
  for _ in $(seq 1 40); do
    [ "$(active)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
open_dialog() {
  xdotool key --clearmodifiers ctrl+F2
  wait_window "Select Device" 10 || { cat "$work/game.log" >&2; fail "Ctrl+F2 opened no dialog"; }
  dialog=$found
}

start_x wm
for mode in "full screen" window; do
  make_run_folder
  [ "$mode" = window ] || rm -f dat/window.dat
  open_game 30 SDL_AUDIODRIVER=dummy
  main=$win
  sleep 2
  wait_active "$main" || fail "$mode: the game window never had the focus"

  open_dialog
  sleep 0.5
  order=$(stacking | tr '\n' ' ')
  below=$(stacking | grep -n -x "$main" | cut -d: -f1)
  above=$(stacking | grep -n -x "$dialog" | cut -d: -f1)
  [ -n "$below" ] && [ -n "$above" ] ||
    fail "$mode: stacking $order lacks the game ($main) or the dialog ($dialog)"
  [ "$above" -gt "$below" ] || fail "$mode: the dialog ($dialog) is below the game ($main): $order"
  wait_active "$dialog" || fail "$mode: the dialog did not get the focus (active $(active))"
  # What a click on the paused game does: the dialog stays on top of its owner.
  xdotool windowraise "$main"
  sleep 0.3
  below=$(stacking | grep -n -x "$main" | cut -d: -f1)
  above=$(stacking | grep -n -x "$dialog" | cut -d: -f1)
  [ "$above" -gt "$below" ] || fail "$mode: raising the game buried the dialog: $(stacking | tr '\n' ' ')"

  xdotool key Escape
  wait_gone "Select Device" 2 || fail "$mode: Escape did not close the dialog"
  wait_active "$main" || fail "$mode: the game did not get the focus back (active $(active))"
  echo "desktop: $mode: the dialog opened above the game window and gave the focus back"

  open_dialog
  sleep 0.3
  kill -TERM "$game_pid"
  wait_end "$game_pid" 1 || fail "$mode: SIGTERM with the dialog open: still running after a second"
  game_pid=""
  [ "$ended_status" -eq 0 ] || fail "$mode: SIGTERM with the dialog open: exit status $ended_status"
  echo "desktop: $mode: SIGTERM with the dialog open ended the game in ${ended_ms} ms"
done
