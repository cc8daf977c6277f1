#!/bin/sh
# Runs the game in a real X11 window under Xvfb and openbox with dat\window.dat, dumps
# its window after a few seconds and checks the dump; then goes on to the main menu,
# dumps it, switches to full screen and back with Alt+Enter twice, dumping the full
# screen between, dumps the window again and compares it with the first menu dump; then
# picks "Fullscreen mode" in Select Device (Ctrl+F2, a new device) and compares the full
# screen with the one of Alt+Enter, opens the dialog again (back in the window), cancels it
# and compares the window with the first menu dump; then closes the game with Alt+X.
# usage: run_smoke.sh <quarvend> <run folder> <frame checker> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") checker=$(realpath "$3") work=$4 tag=smoke
. "$(dirname "$0")/../common/x11.sh"

# Select Device, its window in $box.
dialog() {
  press ctrl+F2
  wait_window "Select Device" 10 || fail "Ctrl+F2 opened no dialog"
  box=$found
  sleep 1
}

start_x wm
make_run_folder
open_game 40
sleep 4
still_running "the game ended early"
dump "$work/frame.xwd"
"$checker" "$work/frame.xwd" 800 600 || fail "no drawn frame"
# Out of the way of the buttons, in a window and in full screen alike.
xdotool mousemove 0 0
# Intro, then title; its fade runs on into the menu for five seconds.
press space
sleep 1
press space
sleep 6
dump "$work/menu.xwd"
"$checker" "$work/menu.xwd" 800 600 || fail "no drawn menu"
press alt+Return
sleep 2
dump "$work/full.xwd"
"$checker" "$work/full.xwd" 800 600 || fail "no drawn full screen"
press alt+Return
sleep 2
still_running "the game ended on Alt+Enter"
dump "$work/menu_again.xwd"
"$checker" "$work/menu_again.xwd" 800 600 "$work/menu.xwd" ||
  fail "the main menu changed across Alt+Enter twice"
# Select Device: "Fullscreen mode", OK; the device is made again.
dialog
xdotool mousemove --window "$box" 26 150 click 1
sleep 0.5
xdotool mousemove 0 0
xdotool key Return
sleep 3
still_running "the game ended on the new device"
dump "$work/full_again.xwd"
"$checker" "$work/full_again.xwd" 800 600 "$work/full.xwd" ||
  fail "the full-screen menu on a new device differs from Alt+Enter's"
# The dialog again: it runs over the window; cancelled, the window stays.
dialog
xdotool key Escape
sleep 2
dump "$work/menu_after.xwd"
"$checker" "$work/menu_after.xwd" 800 600 "$work/menu.xwd" ||
  fail "the main menu changed after a new device"
press alt+x
wait_end "$game_pid" 10 || fail "Alt+X did not close the game"
game_pid=""
echo "smoke: exit code $ended_status"
exit "$ended_status"
