#!/bin/sh
# The still main menu in a real X11 window under Xvfb, where frames equal to the one shown
# are not drawn again: covering the window with another and taking it away must bring the
# menu back, in a window and in full screen, and so must Alt+Enter both ways.
# usage: still_menu.sh <quarvend> <run folder> <frame checker> <scratch folder>
set -u
exe=$(realpath "$1") game=$(realpath "$2") checker=$(realpath "$3") work=$4 tag=still_menu
. "$(dirname "$0")/../common/x11.sh"

# Another window over the game window for a second, then gone: the game window is exposed.
cover() {
  geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')
  xmessage -geometry "$geometry" -bg red -fg red -timeout 1 cover > /dev/null 2>&1 || true
  sleep 1
}
# Dump $work/$1.xwd shows what $work/$2.xwd shows, at least $3 x $4; else fails with $5.
same() {
  "$checker" "$work/$1.xwd" "$3" "$4" "$work/$2.xwd" || fail "$5"
}

# A window manager, so that full screen covers the screen and windows stack.
start_x wm
make_run_folder
open_game 40
sleep 3
xdotool mousemove 0 0
# Intro, then title; its fade runs on into the menu for five seconds.
press space
sleep 1
press space
sleep 7
dump "$work/menu.xwd"
"$checker" "$work/menu.xwd" 800 600 || fail "no drawn menu"
cover
dump "$work/menu_exposed.xwd"
same menu_exposed menu 800 600 "the menu did not come back after the window was covered"
press alt+Return
sleep 3
dump "$work/full.xwd"
"$checker" "$work/full.xwd" 1280 1024 || fail "no drawn full screen"
cover
dump "$work/full_exposed.xwd"
same full_exposed full 1280 1024 "the full-screen menu did not come back after it was covered"
press alt+Return
sleep 3
dump "$work/menu_again.xwd"
same menu_again menu 800 600 "the menu changed across Alt+Enter twice"
still_running "the game ended"
press alt+x
wait_end "$game_pid" 10 || fail "Alt+X did not close the game"
game_pid=""
exit "$ended_status"
