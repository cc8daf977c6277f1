#!/bin/sh
# Runs the game built for ThreadSanitizer for about a minute in a window under Xvfb and
# drives it through its screens: the intro, the title, the main menu, the options, the
# credits, the loading screen and a flight, full screen and back; then Alt+X. Fails when
# ThreadSanitizer reports anything (its suppressions are tests/sanitize/tsan.supp) or the
# game does not end by itself with code 0.
# usage: run_game_tsan.sh <quarvend built with QUARVEND_TSAN> <run folder> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") work=$3 tag="tsan run"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/x11.sh"

hold() { focus; xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# Positions in the 800 x 600 client area, a little inside each label.
click() { focus; xdotool mousemove --window "$win" "$1" "$2"; sleep 0.3; xdotool click 1; }

export TSAN_OPTIONS="suppressions=$here/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1"
start_x
make_run_folder
open_game 60
sleep 4
press space; sleep 1
press space; sleep 7
click 300 247; sleep 3          # Options
click 670 560; sleep 3          # back to the menu
click 300 282; sleep 3          # Credits
click 640 552; sleep 3          # back to the menu
click 300 212; sleep 12         # Start Game: the loading screen, then the game screen
click 528 548; sleep 1          # its Start Game: a flight
hold Down 2; hold Left 1; hold Down 1; hold Right 1
sleep 3
press alt+Return; sleep 4
press alt+Return; sleep 3
press alt+x
wait_end "$game_pid" 30 || fail "Alt+X did not end the game"
game_pid=""
code=$ended_status
reports=$(grep -c "WARNING: ThreadSanitizer" "$work/game.log" || true)
echo "tsan run: exit code $code, $reports reports (log $work/game.log)"
[ "$reports" -eq 0 ] && [ "$code" -eq 0 ]
